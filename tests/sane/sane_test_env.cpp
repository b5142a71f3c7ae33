#include "sane_test_env.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace sanetest {

const char* const kPnmInput = "/tmp/input.ppm";
const char16_t* const kPnmName = u"Noname PNM file reader";
const char16_t* const kTestName = u"Noname frontend-tester";

namespace {

std::string g_configDir;

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class SaneEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_configDir = testenv::makeDir("sane").toStdString();
        writeFile(g_configDir + "/dll.conf", "pnm\ntest\n");
        configureTestBackend();
        setenv("SANE_CONFIG_DIR", g_configDir.c_str(), 1);
    }
    void TearDown() override { std::remove(kPnmInput); }
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SaneEnvironment);

}  // namespace

void configureTestBackend(const std::string& extra)
{
    writeFile(g_configDir + "/test.conf", "number_of_devices 1\n" + extra);
}

std::vector<unsigned char> pattern(int w, int h, int channels)
{
    std::vector<unsigned char> bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) bytes.push_back(static_cast<unsigned char>((x * 7 + y * 13 + c * 50) % 256));
    return bytes;
}

void writePnm(const char* magic, int w, int h, const std::vector<unsigned char>& bytes)
{
    std::string text = std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    if (std::string(magic) != "P4") text += "255\n";  // a bitmap has no maximum value
    text.append(bytes.begin(), bytes.end());
    writeFile(kPnmInput, text);
}

std::vector<std::u16string> splitNames(const std::u16string& names)
{
    std::vector<std::u16string> list;
    std::u16string item;
    for (char16_t c : names) {
        if (c == u',') {
            list.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty()) list.push_back(item);
    return list;
}

}  // namespace sanetest
