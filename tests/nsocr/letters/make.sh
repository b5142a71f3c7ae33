#!/bin/sh
# Typesets the letters again (see README.md).
set -e
cd "$(dirname "$0")"
for f in *.tex; do
  pdflatex -interaction=nonstopmode -halt-on-error "$f" >/dev/null
done
rm -f ./*.aux ./*.log
