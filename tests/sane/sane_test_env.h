// SANE's virtual devices for tests: a private SANE_CONFIG_DIR whose dll.conf lists the pnm
// and test backends, set up once per test program before the first sane_init.
//
// The pnm backend has no configuration: it scans the file named by its "filename" option,
// whose default is /tmp/input.ppm (PBM, PGM or PPM, binary, header lines without comments
// in between). The test backend reads test.conf at every sane_init, that is whenever a
// scanner object is created while no other one is alive.
#pragma once

#include <string>
#include <vector>

namespace sanetest {

extern const char* const kPnmInput;

// Names of the virtual devices as the engine lists them.
extern const char16_t* const kPnmName;
extern const char16_t* const kTestName;

// test.conf: one test device, its scan area 80 x 100 mm; extra lines change it.
void configureTestBackend(const std::string& extra = {});

// A page with something on every row and column, so that a shifted or mirrored scan shows.
std::vector<unsigned char> pattern(int w, int h, int channels);

// Writes kPnmInput: magic "P4", "P5" or "P6" and the raw samples.
void writePnm(const char* magic, int w, int h, const std::vector<unsigned char>& bytes);

// The entries of a names text, split at ',' as the scanner selection does.
std::vector<std::u16string> splitNames(const std::u16string& names);

}  // namespace sanetest
