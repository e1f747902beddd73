// Argument texts of the simulated source's rows: SCPI strings, numbers and switches.
#pragma once
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace zk::sim {

inline std::string UpperText(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

inline bool IsNumberText(const std::string& text)
{
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

inline bool IsIntegerText(const std::string& text)
{
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() + text.size();
}

// A finite decimal number of the whole text, a leading "+" allowed, whatever the process's locale;
// false for anything else.
inline bool ParseNumberText(const std::string& text, double* value)
{
    const char* begin = text.data();
    if (!text.empty() && text[0] == '+') ++begin;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), *value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

// A SCPI string argument ("text" or 'text', the quote doubled inside): its text; none when the
// argument is not one whole string.
inline std::optional<std::string> ParseQuoted(const std::string& args)
{
    if (args.size() < 2 || (args[0] != '"' && args[0] != '\'')) return std::nullopt;
    const char q = args[0];
    std::string text;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] != q) {
            text += args[i];
            continue;
        }
        if (i + 1 == args.size()) return text;
        if (args[i + 1] != q) return std::nullopt;  // text after the closing quote
        text += q;
        ++i;
    }
    return std::nullopt;  // never closed
}

// The text as a quoted SCPI string.
inline std::string Quoted(const std::string& text)
{
    std::string out(1, '"');
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

// A switch's value as kept ("1" or "0"); empty when the argument is no switch.
inline std::string SwitchValue(const std::string& args)
{
    const std::string word = UpperText(args);
    if (word == "1" || word == "ON") return "1";
    if (word == "0" || word == "OFF") return "0";
    return {};
}

} // namespace zk::sim
