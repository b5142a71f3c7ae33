# Installs the Debian packages the build, the program and the tests need, when missing.
# Sourced by run.sh and test.sh.
PAGEVOX_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-deu tesseract-ocr-osd
  tesseract-ocr-frk tesseract-ocr-script-frak fonts-blankenburg
  libsane-dev libsane1 sane-utils
  libespeak-ng-dev espeak-ng-data
  libpulse-dev pulseaudio pulseaudio-utils
  libgtest-dev libgmock-dev
  fonts-dejavu-core sox
  clang libclang-rt-14-dev
  dpkg-dev desktop-file-utils appstream xvfb xdotool
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
  libpoppler-cpp-dev poppler-utils qpdf
  libzip-dev libxml2-dev libuchardet-dev
  libhunspell-dev hunspell-de-de hunspell-en-us
  libseccomp-dev
  libzbar-dev qrencode python3-segno
  libmp3lame-dev mpg123 python3-mutagen libtag1-dev
  libspeechd-dev speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  daisy-player tmux
  brltty libbrlapi-dev liblouis-dev liblouis-data liblouis-bin
  ccache
)

pagevox_ensure_packages() {
  local missing=()
  local p
  for p in "${PAGEVOX_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# pagevox_build DIR [TARGET...]: configures DIR and builds the named targets (all without).
pagevox_build() {
  local dir=$1; shift
  local launcher=() targets=()
  local t
  for t in "$@"; do targets+=(--target "$t"); done
  # A compiler cache, where one is installed, makes rebuilds in fresh trees cheap.
  # Paths below the checkout are kept relative, so that another clone hits the same entries.
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
  cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
}
