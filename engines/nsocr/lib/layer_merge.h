// A page recognised although it carries a text layer (the layer covers little of what the
// page prints): the layer's lines that recognition did not read are kept beside its blocks.
#pragma once

#include <string>
#include <vector>

namespace nsocr {

// The layer's lines that the recognised blocks do not hold, grouped as the layer's blocks
// were (lines joined by CR LF). A line is held when most of its words (compared without case)
// stand in the recognised text, so that a line read with a wrong letter is not heard twice.
std::vector<std::u16string> layerLinesNotRecognised(const std::vector<std::u16string>& recognised,
                                                    const std::vector<std::u16string>& layer);

}  // namespace nsocr
