// The small string routines shared by the parser and the front end.
#include <cstring>
#include <unistd.h>

#include "core/message.h"
#include "core/parse.h"

// set_error_level sets point_flag for a line and put_up_arrow later reads it with input_column, so
// a line must pass through set_error_level before an error in it is reported.
int input_column;
int point_flag;
int last_arrow_offset = -1;

void set_error_level(char *line) {
    if (!line) return;
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
    // Cutting comes before the scan below, so non-ASCII text after the ";" does not clear
    // point_flag.
    char *semi = strchr(line, ';');
    if (semi) *semi = '\0';
    point_flag = 1;
    // Printable ASCII only, whatever the locale: a caret under a multi-byte
    // character would land in the wrong column.
    for (const unsigned char *p = (const unsigned char *)line; *p; p++) {
        if (*p < 0x20 || *p > 0x7e) {
            point_flag = 0;
            break;
        }
    }
}

int up_arrow_column(int offset) {
    long col = (long)input_column + offset;
    // The clamp turns a negative sum into no blanks and bounds the loop in put_up_arrow.
    if (col < 0) col = 0;
    if (col > 1000000) col = 1000000;
    return (int)col;
}

void put_up_arrow(int offset, const char *message) {
    last_arrow_offset = offset;
    if (isatty(0) && point_flag) {
        for (int k = up_arrow_column(offset); k > 0; k--) msg_text(" ");
        msg_text("^ ");
    }
    msg_text("%s\n", message);
}

void str_tolower(char *s) {
    if (!s) return;
    for (; *s; s++)
        if (*s >= 'A' && *s <= 'Z') *s = (char)(*s - 'A' + 'a');
}

int isvarchar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '\\';
}

size_t my_strlcpy(char *dst, const char *src, size_t size) {
    size_t len = strlen(src);
    if (size > 0) {
        // One byte is kept for the terminator: "hello" with size 4 stores "hel" and returns 5, so
        // a result of at least size means truncation.
        size_t k = len < size - 1 ? len : size - 1;
        memcpy(dst, src, k);
        dst[k] = '\0';
    }
    return len;
}

size_t my_strlcat(char *dst, const char *src, size_t size) {
    size_t dlen = strnlen(dst, size);
    size_t slen = strlen(src);
    if (dlen == size) return size + slen;  // dst not terminated within size
    // Cannot wrap, since dlen < size here: "abc" plus "defg" with size 6 has room 2, giving
    // "abcde" and returning 7.
    size_t room = size - dlen - 1;
    size_t k = slen < room ? slen : room;
    memcpy(dst + dlen, src, k);
    dst[dlen + k] = '\0';
    return dlen + slen;
}
