// The README's words the reply simulation rests on (readme_figures.h) against README.md: a sentence an
// excuse cites, or a row of the table of messages, changed in the README fails here until the oracle
// says the same.
#include "io/tests/readme_figures.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <string_view>

namespace zk::test::readme_figures {
namespace {

// The README's text without markdown's emphasis and code marks, every run of blanks and line ends one
// blank.
std::string ReadmeText()
{
    std::string text;
    FILE* file = std::fopen(ZK_README, "rb");
    if (!file) return text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    std::fclose(file);
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '`' || (c == '*' && i + 1 < text.size() && text[i + 1] == '*')) {
            if (c == '*') ++i;
            continue;
        }
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (blank && !plain.empty() && plain.back() == ' ') continue;
        plain += blank ? ' ' : c;
    }
    return plain;
}

TEST(ReadmeFigures, EverySentenceAnExcuseCitesIsInTheReadme)
{
    const std::string readme = ReadmeText();
    ASSERT_FALSE(readme.empty()) << "cannot read " << ZK_README;
    for (const char* sentence : {kReadmeOwnLines, kReadmeTimedOutRead, kReadmeUnreadAnswers, kReadmeReopen, kReadmeInitialize, kReadmePrice, kReadmeOtherKinds})
        EXPECT_NE(readme.find(sentence), std::string::npos) << "not in the README: \"" << sentence << "\"";
}

// Each row's fixed text, between its "<...>" and "[...]", stands in the README's table (a part of ten
// characters or more: a short one may be a quote's edge).
TEST(ReadmeFigures, EveryRowOfTheTableOfMessagesIsInTheReadme)
{
    const std::string readme = ReadmeText();
    ASSERT_FALSE(readme.empty()) << "cannot read " << ZK_README;
    for (const ReadmeMessage& row : kReadmeMessages) {
        const std::string_view text = row.text;
        for (size_t at = 0; at < text.size();) {
            const size_t stop = text.find_first_of("<[]", at);
            const std::string_view part = text.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at);
            if (part.size() >= 10) {
                EXPECT_NE(readme.find(part), std::string::npos) << "not in the README's table: \"" << part << "\" (row \"" << text << "\")";
            }
            if (stop == std::string_view::npos) break;
            at = text[stop] == '<' ? text.find('>', stop) + 1 : stop + 1;
        }
    }
}

} // namespace
} // namespace zk::test::readme_figures
