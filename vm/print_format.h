// Formats that programs give to the print services (interrupt 0 functions 20
// and 21). A format is used only after it was checked to hold exactly one
// conversion that fits the value; the value is then printed with the length
// modifier of its own type, so no unchecked text reaches printf.
#ifndef W5VM_PRINT_FORMAT_H
#define W5VM_PRINT_FORMAT_H

#include "w5types.h"

enum class format_value : U1 { integer, floating };

struct checked_format {
    const char *text;       // the whole format
    const char *conv_start; // the '%' of the one conversion
    const char *conv_end;   // just past its conversion character
    char conversion[48];    // that conversion rewritten for the value's type
    char error[80];         // why the format was refused
};

// Checks format for a value of the given kind. Fills f and returns true when
// it can be used; otherwise returns false with the reason in f.error.
bool check_format(const char *format, format_value kind, checked_format &f);

// Prints the checked format with the value: the text around the conversion
// as it is ("%%" printed as "%"), the conversion with the value.
void print_checked(const checked_format &f, S8 value);
void print_checked(const checked_format &f, F8 value);

#endif
