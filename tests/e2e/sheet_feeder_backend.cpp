// A SANE backend for tests: one sheet-fed device whose feeder holds the pages listed in
// $SANE_CONFIG_DIR/sheetfeeder.conf (one binary PGM file a line, 8-bit grey, 300 dpi). SANE's
// dll backend loads it as libsane-sheetfeeder.so.1 from a folder of LD_LIBRARY_PATH when
// dll.conf names "sheetfeeder". Each sane_open loads the feeder anew; each sane_start takes
// the next sheet, and an empty feeder answers SANE_STATUS_NO_DOCS, as a real one does.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr SANE_Int kDpi = 300;

struct Sheet {
    int width = 0, height = 0;
    std::vector<SANE_Byte> pixels;
};

// Reads a binary PGM with maxval 255; false for anything else.
bool readPgm(const std::string& path, Sheet& sheet)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> sheet.width >> sheet.height >> maxval) || magic != "P5" || maxval != 255 ||
        sheet.width <= 0 || sheet.height <= 0 || in.get() == EOF)
        return false;
    sheet.pixels.resize(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(sheet.pixels.data()),
                                     static_cast<std::streamsize>(sheet.pixels.size())));
}

std::vector<std::string> configuredPages()
{
    std::vector<std::string> pages;
    const char* dir = std::getenv("SANE_CONFIG_DIR");
    std::ifstream conf(std::string(dir ? dir : ".") + "/sheetfeeder.conf");
    for (std::string line; std::getline(conf, line);)
        if (!line.empty() && line[0] != '#')
            pages.push_back(line);
    return pages;
}

SANE_String_Const kSources[] = {"Automatic Document Feeder", nullptr};
SANE_String_Const kModes[] = {SANE_VALUE_SCAN_MODE_GRAY, nullptr};

enum Option { kCount, kSource, kMode, kResolution, kOptions };

const SANE_Option_Descriptor kDescriptors[kOptions] = {
    {SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS, SANE_TYPE_INT, SANE_UNIT_NONE,
     sizeof(SANE_Word), SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {nullptr}},
    {SANE_NAME_SCAN_SOURCE, SANE_TITLE_SCAN_SOURCE, SANE_DESC_SCAN_SOURCE, SANE_TYPE_STRING, SANE_UNIT_NONE, 32,
     SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_STRING_LIST, {kSources}},
    {SANE_NAME_SCAN_MODE, SANE_TITLE_SCAN_MODE, SANE_DESC_SCAN_MODE, SANE_TYPE_STRING, SANE_UNIT_NONE, 32,
     SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_STRING_LIST, {kModes}},
    {SANE_NAME_SCAN_RESOLUTION, SANE_TITLE_SCAN_RESOLUTION, SANE_DESC_SCAN_RESOLUTION, SANE_TYPE_INT, SANE_UNIT_DPI,
     sizeof(SANE_Word), SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {nullptr}},
};

const SANE_Device kDevice = {"feeder", "Pagevox", "Test sheet feeder", "sheetfed scanner"};
const SANE_Device* const kDevices[] = {&kDevice, nullptr};

struct Scanner {
    std::deque<std::string> feeder;  // the sheets not yet taken
    Sheet sheet;                     // the sheet being read
    std::size_t readPos = 0;
    bool scanning = false;
};

}  // namespace

// The entry points the dll backend looks up: sane_<backend name>_<operation>.
#define API __attribute__((visibility("default")))

extern "C" {

API SANE_Status sane_sheetfeeder_init(SANE_Int* version, SANE_Auth_Callback)
{
    if (version)
        *version = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, 0, 0);
    return SANE_STATUS_GOOD;
}

API void sane_sheetfeeder_exit() {}

API SANE_Status sane_sheetfeeder_get_devices(const SANE_Device*** list, SANE_Bool)
{
    *list = const_cast<const SANE_Device**>(kDevices);
    return SANE_STATUS_GOOD;
}

API SANE_Status sane_sheetfeeder_open(SANE_String_Const name, SANE_Handle* handle)
{
    if (name[0] != '\0' && std::strcmp(name, kDevice.name) != 0)
        return SANE_STATUS_INVAL;
    auto* s = new Scanner;
    for (std::string& page : configuredPages())
        s->feeder.push_back(std::move(page));
    *handle = s;
    return SANE_STATUS_GOOD;
}

API void sane_sheetfeeder_close(SANE_Handle h)
{
    delete static_cast<Scanner*>(h);
}

API const SANE_Option_Descriptor* sane_sheetfeeder_get_option_descriptor(
    SANE_Handle, SANE_Int option)
{
    return option >= 0 && option < kOptions ? &kDescriptors[option] : nullptr;
}

// Every option can be read, none changed.
API SANE_Status sane_sheetfeeder_control_option(
    SANE_Handle, SANE_Int option, SANE_Action action, void* value, SANE_Int* info)
{
    if (info)
        *info = 0;
    if (action != SANE_ACTION_GET_VALUE || option < 0 || option >= kOptions || !value)
        return SANE_STATUS_INVAL;
    switch (option) {
    case kCount: *static_cast<SANE_Word*>(value) = kOptions; break;
    case kSource: std::strcpy(static_cast<char*>(value), kSources[0]); break;
    case kMode: std::strcpy(static_cast<char*>(value), kModes[0]); break;
    case kResolution: *static_cast<SANE_Word*>(value) = kDpi; break;
    }
    return SANE_STATUS_GOOD;
}

API SANE_Status sane_sheetfeeder_get_parameters(SANE_Handle h, SANE_Parameters* p)
{
    const Sheet& sheet = static_cast<Scanner*>(h)->sheet;
    p->format = SANE_FRAME_GRAY;
    p->last_frame = SANE_TRUE;
    p->bytes_per_line = sheet.width;
    p->pixels_per_line = sheet.width;
    p->lines = sheet.height;
    p->depth = 8;
    return SANE_STATUS_GOOD;
}

API SANE_Status sane_sheetfeeder_start(SANE_Handle h)
{
    auto* s = static_cast<Scanner*>(h);
    if (s->feeder.empty())
        return SANE_STATUS_NO_DOCS;
    const bool read = readPgm(s->feeder.front(), s->sheet);
    s->feeder.pop_front();
    if (!read)
        return SANE_STATUS_IO_ERROR;
    s->readPos = 0;
    s->scanning = true;
    return SANE_STATUS_GOOD;
}

API SANE_Status sane_sheetfeeder_read(SANE_Handle h, SANE_Byte* data, SANE_Int max,
                                                                         SANE_Int* len)
{
    auto* s = static_cast<Scanner*>(h);
    *len = 0;
    if (!s->scanning)
        return SANE_STATUS_CANCELLED;
    const std::size_t left = s->sheet.pixels.size() - s->readPos;
    if (left == 0) {
        s->scanning = false;
        return SANE_STATUS_EOF;
    }
    const std::size_t n = std::min(left, static_cast<std::size_t>(max < 0 ? 0 : max));
    // A bench may ask for a feeder as slow as a real one: seconds a sheet, shared over its reads.
    if (const char* pace = std::getenv("SHEETFEEDER_SECONDS_PER_SHEET")) {
        const double seconds = std::atof(pace);
        if (seconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds * static_cast<double>(n) /
                                                                      static_cast<double>(s->sheet.pixels.size())));
    }
    std::memcpy(data, s->sheet.pixels.data() + s->readPos, n);
    s->readPos += n;
    *len = static_cast<SANE_Int>(n);
    return SANE_STATUS_GOOD;
}

API void sane_sheetfeeder_cancel(SANE_Handle h)
{
    static_cast<Scanner*>(h)->scanning = false;
}

API SANE_Status sane_sheetfeeder_set_io_mode(SANE_Handle, SANE_Bool non_blocking)
{
    return non_blocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

API SANE_Status sane_sheetfeeder_get_select_fd(SANE_Handle, SANE_Int*)
{
    return SANE_STATUS_UNSUPPORTED;
}

}  // extern "C"
