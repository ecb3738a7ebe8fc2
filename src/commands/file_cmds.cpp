// The save and read commands: the equation spaces written to a file as lines
// that, read back, fill the same spaces; and a file's lines read as if typed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/commands.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "core/message.h"

namespace {

// The word after the file name that lets save replace an existing file.
const char OVERWRITE_WORD[] = "overwrite";

// Reads the file name at *textp: the text between double quotes, or else the
// first word.  Leaves *textp after it and the white space that follows.
// Empty when there is none or the quote is not closed.
std::string file_name_at(char **textp) {
    char *text = skip_space(*textp);
    size_t start = 0, len = 0, after = 0;
    if (*text == '"') {
        const char *close = strchr(text + 1, '"');
        if (!close) return "";
        start = 1;
        len = (size_t)(close - text) - 1;
        after = len + 2;
    } else {
        len = strcspn(text, " \t");
        after = len;
    }
    std::string name(text + start, len);
    *textp = skip_space(text + after);
    return name;
}

// The file name of a save or read command, or "" after a message.
std::string file_argument(char **textp, const char *command) {
    if (!file_commands_allowed) {
        msg_text("Files cannot be read or written in this session.\n");
        return "";
    }
    std::string name = file_name_at(textp);
    if (name.empty()) msg_text("Please give a file name: %s FILE.\n", command);
    return name;
}

// Writes all of text to fd; false on an error (errno set).
bool write_text(int fd, const std::string &text) {
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= (size_t)n;
    }
    return true;
}

// The lines that put every space back: "#N: equation" for each non-empty
// space, with numbers to 20 digits so that every double reads back exactly,
// then "#N" to select the current space.  Case-sensitive names need the
// option before them.
bool saved_text(std::string *out) {
    *out = "; Vorelix equation spaces; \"read\" this file to get them back.\n";
    if (case_sensitive_flag) *out += "set case_sensitive\n";
    bool any = false;
    const flag_guard<int> every_digit(high_prec, 1);
    for (int i = 0; i < n_equations; i++) {
        if (n_lhs[i] <= 0) continue;
        char *s = list_equation(i, 0);
        if (!s) {
            msg_text("Out of memory!  (can't malloc()).\n");
            abort_command(ABORT_REPORTED);  // nothing is written
        }
        char head[16];
        snprintf(head, sizeof head, "#%d: ", i + 1);
        out->append(head).append(s).append("\n");
        free(s);
        any = true;
    }
    char select[16];
    snprintf(select, sizeof select, "#%d\n", cur_equation + 1);
    out->append(select);
    return any;
}

}  // namespace

int save_cmd(char *args) {
    char *text = args;
    std::string name = file_argument(&text, "save");
    if (name.empty()) return 0;
    bool overwrite = false;
    if (*text && strcmp_tospace(text, OVERWRITE_WORD) == 0) {
        overwrite = true;
        text = skip_space(skip_param(text));
    }
    if (extra_garbage(text)) return 0;
    std::string contents;
    if (!saved_text(&contents)) {
        msg_text("No equations to save.\n");
        return 0;
    }
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            msg_text("Cannot write \"%s\": %s.\n", name.c_str(), strerror(EISDIR));
            return 0;
        }
        if (!overwrite) {
            msg_text("File \"%s\" exists; \"save %s %s\" replaces it.\n", name.c_str(), name.c_str(),
                   OVERWRITE_WORD);
            return 0;
        }
    }
    reach_outside();  // a written file is not written again by a second run of the line
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    int fd = open(name.c_str(), flags, 0666);
    if (fd < 0) {
        msg_text("Cannot write \"%s\": %s.\n", name.c_str(), strerror(errno));
        return 0;
    }
    bool written = write_text(fd, contents);
    int saved_errno = errno;
    if (close(fd) != 0 && written) {
        written = false;
        saved_errno = errno;
    }
    if (!written) {
        msg_text("Cannot write \"%s\": %s.\n", name.c_str(), strerror(saved_errno));
        return 0;
    }
    if (debug_level >= 0) msg_text("Equations saved in \"%s\".\n", name.c_str());
    return 1;
}

int read_cmd(char *args) {
    char *text = args;
    std::string name = file_argument(&text, "read");
    if (name.empty()) return 0;
    if (extra_garbage(text)) return 0;
    return read_file_next(name.c_str());
}
