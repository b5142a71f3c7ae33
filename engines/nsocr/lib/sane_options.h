// Choices of scanner settings from what a SANE device offers. Pure functions on option
// descriptors and values, so they can be tested without a device.
#pragma once

#include <sane/sane.h>

#include <optional>
#include <string>
#include <vector>

namespace nsocr {

// The grey mode among the values a device's "mode" option offers, under any of the
// vendors' spellings; none if the device has no grey mode (it then keeps its default).
std::optional<std::string> pickGreyMode(const std::vector<std::string>& offered);

// The value of a resolution option (SANE_TYPE_INT or SANE_TYPE_FIXED, in the option's own
// units) nearest to dpi that the option's constraint allows: a range is clamped and
// quantised, a word list gives its nearest entry (the higher one on a tie).
SANE_Word pickResolution(const SANE_Option_Descriptor& option, int dpi);

// A resolution value of the option's type in whole dots per inch.
int resolutionDpi(const SANE_Option_Descriptor& option, SANE_Word value);

// True if a "source" value names a document feeder ("ADF", "Automatic Document Feeder",
// "ADF Duplex", ...): such a device is scanned until it runs out of sheets.
bool isFeederSource(const std::string& source);

}  // namespace nsocr
