// Fuzz input as Qt text: every two bytes are one UTF-16 code unit, so any QChar can occur,
// lone surrogates included (an odd last byte is dropped).
#pragma once

#include "fuzz_check.h"
#include <QString>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

inline QString fuzzText(const std::uint8_t* data, std::size_t size)
{
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text[static_cast<qsizetype>(i / 2)] = QChar(char16_t(data[i] | data[i + 1] << 8));
    return text;
}

