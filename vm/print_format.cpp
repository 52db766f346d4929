/*
 * Checks a format for one conversion of a given kind and prints a value with it. check_format
 * walks the text, skips "%%" pairs and hands the first other '%' to parse_conversion, which
 * rebuilds the conversion with a modifier of its own. print_checked relies on that result: literal
 * text goes out through fwrite, and only the rebuilt conversion reaches printf. The checked_format
 * points into the caller's string, so that string must stay alive and unchanged until printing is
 * done.
 */
#include "vm/print_format.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int max_number_digits = 4; // width and precision up to 9999

bool refuse(checked_format &f, const char *reason)
{
    std::snprintf(f.error, sizeof f.error, "%s", reason);
    return false;
}

// Skips up to max_number_digits digits; false when there are more.
bool skip_number(const char *&p)
{
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        // The fifth digit fails, so 9999 passes and 99999 does not. No digits at all is accepted
        // too, as in "%d" or "%.f".
        if (++digits > max_number_digits) return false;
        p++;
    }
    return true;
}

// strchr also finds the terminating null, so c != 0 keeps the end of the string from counting as a
// conversion.
bool is_integer_conversion(char c) { return c != 0 && std::strchr("diouxX", c); }
bool is_floating_conversion(char c) { return c != 0 && std::strchr("fFeEgGaA", c); }

// Parses the conversion at p (its '%') into f; p is left just past it.
bool parse_conversion(const char *&p, format_value kind, checked_format &f)
{
    const char *start = p++;
    while (*p && std::strchr("-+ #0'", *p)) p++;
    if (*p == '*') return refuse(f, "'*' width is not allowed");
    if (!skip_number(p)) return refuse(f, "width too large");
    if (*p == '.') {
        p++;
        if (*p == '*') return refuse(f, "'*' precision is not allowed");
        if (!skip_number(p)) return refuse(f, "precision too large");
    }
    // Every modifier letter is collected here, even unfit ones, so "%hd" is refused for its
    // modifier and not for 'h' as a conversion.
    const char *modifier = p;
    while (*p && std::strchr("hlLqjzt", *p)) p++;
    size_t modifier_length = static_cast<size_t>(p - modifier);
    char c = *p;
    if (c == 0) return refuse(f, "conversion not complete");
    bool fits = kind == format_value::integer ? is_integer_conversion(c) : is_floating_conversion(c);
    if (!fits) {
        std::snprintf(f.error, sizeof f.error, "conversion '%%%c' does not print %s", c,
                      kind == format_value::integer ? "an integer" : "a double");
        return false;
    }
    // A single 'l' fits both kinds, since "%lf" prints a double just as "%f" does; "ll" fits
    // integers only.
    bool modifier_ok = modifier_length == 0 || (modifier_length == 1 && modifier[0] == 'l') ||
                       (kind == format_value::integer && modifier_length == 2 && std::strncmp(modifier, "ll", 2) == 0);
    if (!modifier_ok) return refuse(f, "length modifier does not fit the value");
    p++;

    // '%', flags, width and precision as given, then the value's own modifier.
    size_t head = static_cast<size_t>(modifier - start);
    const char *own_modifier = kind == format_value::integer ? "ll" : "";
    // The 2 covers the conversion character and the terminating null. Flags may repeat without
    // limit, so head has no bound of its own: with "ll" at most 44 characters fit in the 48.
    if (head + std::strlen(own_modifier) + 2 > sizeof f.conversion) return refuse(f, "conversion too long");
    std::memcpy(f.conversion, start, head);
    std::snprintf(f.conversion + head, sizeof f.conversion - head, "%s%c", own_modifier, c);
    // Set only on success, because check_format takes a non-null conv_start as proof that a
    // conversion was already found.
    f.conv_start = start;
    f.conv_end = p;
    return true;
}

// Prints text from `from` up to `to`, with "%%" as "%".
void print_literal(const char *from, const char *to)
{
    while (from < to) {
        const char *percent = static_cast<const char *>(std::memchr(from, '%', static_cast<size_t>(to - from)));
        // Writes up to and including the first '%' of a pair, then skips the second: "100%% of "
        // goes out as "100%" and " of ". The skip by two is valid only because check_format left
        // no lone '%' outside the conversion.
        const char *end = percent ? percent + 1 : to;
        std::fwrite(from, 1, static_cast<size_t>(end - from), stdout);
        from = percent ? percent + 2 : to;
    }
}
} // namespace

bool check_format(const char *format, format_value kind, checked_format &f)
{
    f.text = format;
    f.conv_start = nullptr;
    f.error[0] = 0;
    const char *p = format;
    while (*p) {
        if (*p != '%') {
            p++;
        } else if (p[1] == '%') {
            p += 2;
        } else {
            if (f.conv_start) return refuse(f, "more than one conversion");
            if (!parse_conversion(p, kind, f)) return false;
        }
    }
    if (!f.conv_start) return refuse(f, "no conversion");
    return true;
}

void print_checked(const checked_format &f, S8 value)
{
    print_literal(f.text, f.conv_start);
    // The cast matches the "ll" that parse_conversion put in: "%d" has become "%lld", so
    // 4294967296 prints whole.
    std::printf(f.conversion, static_cast<long long>(value));
    print_literal(f.conv_end, f.conv_end + std::strlen(f.conv_end));
}

void print_checked(const checked_format &f, F8 value)
{
    print_literal(f.text, f.conv_start);
    std::printf(f.conversion, value);
    print_literal(f.conv_end, f.conv_end + std::strlen(f.conv_end));
}
