// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/commandfile.h"

namespace bmconv {
namespace {

constexpr char ctrlZ = '\x1a';

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

bool isSeparator(char c)
{
    // TAB separates too: editors put it in by accident and a name never holds one.
    return c == ' ' || c == '\t' || isLineEnd(c) || c == ctrlZ;
}

// Comments are overwritten with blanks rather than cut out, so the text keeps its length and the
// CR or LF ending a comment stays to separate arguments: "a//b", LF, "c" gives "a" and "c".
std::string blankComments(std::string_view text)
{
    std::string cleaned(text);
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        if (cleaned[i] == '/' && i + 1 < cleaned.size() && cleaned[i + 1] == '/') {
            while (i < cleaned.size() && !isLineEnd(cleaned[i]))
                cleaned[i++] = ' ';
        }
    }
    return cleaned;
}

}  // namespace

std::vector<std::string> tokenizeCommandFile(std::string_view text, std::size_t maxTokens)
{
    const std::string cleaned = blankComments(text);
    std::vector<std::string> tokens;
    std::size_t i = 0;
    // With maxTokens 2 the loop still runs at two tokens and stops at three. Comparing with <=
    // avoids adding 1, which would wrap at SIZE_MAX.
    while (i < cleaned.size() && tokens.size() <= maxTokens) {
        while (i < cleaned.size() && isSeparator(cleaned[i]))
            ++i;
        const std::size_t start = i;
        while (i < cleaned.size() && !isSeparator(cleaned[i]))
            ++i;
        // Blanks at the end of the text leave i equal to start, so no empty argument is added.
        if (i > start)
            tokens.emplace_back(cleaned.substr(start, i - start));
    }
    return tokens;
}

}  // namespace bmconv
