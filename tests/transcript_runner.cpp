// Runs one session transcript through the real binary and diffs the output.
//
// A transcript is the exact text a user sees in test mode, typed lines
// included.  A line that starts with a prompt ("3-> ", "Enter x: ",
// " ==== text ==== ") is a typed line: what follows the prompt is fed to
// standard input.  A final prompt with nothing after it stands for end of
// input.  Lines starting with "##" are comments; "## args: ..." adds options
// after -t, "## argv: ..." gives the whole option list instead (no -t), and
// "## exit: N" sets the expected exit status (default 0), and
// '## prompt: "To: "' makes the quoted text one more prompt of the session
// (for prompts the pattern below does not know).  A line "## ---" starts
// another session in the same file, with options of its own.  Lines
// "## stdin: text" give standard input explicitly, one line each; the prompt
// lines of such a session are then all read from input files.  The program
// runs in the transcript's folder, so input files are named relative to it;
// "## no-stdin" gives an empty standard input.  After an HTML prompt
// ("1-&gt; ") the typed text is shown escaped, as the page shows it.
// Standard error is merged into the output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A prompt, after any colour escapes written before it.
static const std::regex prompt_re(
    "^(?:\x1b\\[[0-9;]*m)*"
    R"(([0-9]+-> |[0-9]+-&gt; |Enter [^:]*: | ==== .* ==== ))");

static std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

static bool write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// The typed text behind its escaped form in an HTML page.
static std::string unescape_html(const std::string &text) {
    std::string out;
    for (size_t k = 0; k < text.size(); k++) {
        if (text.compare(k, 4, "&lt;") == 0) {
            out += '<';
            k += 3;
        } else if (text.compare(k, 4, "&gt;") == 0) {
            out += '>';
            k += 3;
        } else if (text.compare(k, 5, "&amp;") == 0) {
            out += '&';
            k += 4;
        } else {
            out += text[k];
        }
    }
    return out;
}

// Longest a session may run; VX_SESSION_LIMIT (seconds) overrides it.
static int session_limit_ms = 60000;

struct session {
    std::vector<std::string> extra_args;
    bool replace_args = false;
    int want_status = 0;
    std::string expected, input;
    bool explicit_input = false;
    std::vector<std::string> prompts;  // from "## prompt:"
    int first_line = 1;
};

static std::vector<session> read_sessions(std::ifstream &in) {
    std::vector<session> sessions(1);
    std::vector<std::string> typed;
    std::string line;
    int line_no = 0;
    auto finish = [&]() {
        if (!typed.empty() && typed.back().empty()) typed.pop_back();  // end of input
        if (!sessions.back().explicit_input)
            for (auto &t : typed) sessions.back().input += t + "\n";
        typed.clear();
    };
    while (std::getline(in, line)) {
        line_no++;
        session &s = sessions.back();
        if (line.rfind("##", 0) == 0) {
            auto words = [&](size_t from) {
                std::istringstream ws(line.substr(from));
                std::vector<std::string> out;
                std::string w;
                while (ws >> w) out.push_back(w);
                return out;
            };
            if (line.rfind("## ---", 0) == 0) {
                finish();
                sessions.emplace_back();
                sessions.back().first_line = line_no + 1;
            } else if (line.rfind("## argv:", 0) == 0) {
                s.replace_args = true;
                s.extra_args = words(8);
            } else if (line.rfind("## args:", 0) == 0) {
                s.extra_args = words(8);
            } else if (line.rfind("## stdin:", 0) == 0) {
                s.explicit_input = true;
                size_t from = line.size() > 9 && line[9] == ' ' ? 10 : 9;
                s.input += line.substr(from) + "\n";
            } else if (line.rfind("## no-stdin", 0) == 0) {
                s.explicit_input = true;
            } else if (line.rfind("## exit:", 0) == 0) {
                s.want_status = std::atoi(line.c_str() + 8);
            } else if (line.rfind("## prompt:", 0) == 0) {
                size_t open = line.find('"'), close = line.rfind('"');
                if (open != std::string::npos && close > open)
                    s.prompts.push_back(line.substr(open + 1, close - open - 1));
            }
            continue;
        }
        s.expected += line + "\n";
        std::smatch m;
        if (std::regex_search(line, m, prompt_re)) {
            std::string text = line.substr(m.length(0));
            typed.push_back(m.str(0).find("&gt;") != std::string::npos ? unescape_html(text)
                                                                       : text);
            continue;
        }
        for (const std::string &p : s.prompts) {
            if (line.rfind(p, 0) == 0) {
                typed.push_back(line.substr(p.size()));
                break;
            }
        }
    }
    finish();
    return sessions;
}

// Runs one session; prints a diff and returns false when it does not match.
static bool run_session(const std::string &binary, const std::string &name, const session &s,
                        const std::string &folder) {
    std::vector<std::string> args = {binary};
    if (!s.replace_args) args.push_back("-t");
    args.insert(args.end(), s.extra_args.begin(), s.extra_args.end());

    char dir_template[] = "/tmp/vx-transcript-XXXXXX";
    if (!mkdtemp(dir_template)) return false;
    std::string dir = dir_template;
    std::string in_path = dir + "/input", out_path = dir + "/actual", exp_path = dir + "/expected";
    write_file(in_path, s.input);
    write_file(exp_path, s.expected);

    pid_t pid = fork();
    if (pid == 0) {
        int fi = open(in_path.c_str(), O_RDONLY);
        int fo = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fi < 0 || fo < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(fi, 0);
        dup2(fo, 1);
        dup2(fo, 2);
        setenv("TERM", "dumb", 1);
        std::vector<char *> cargs;
        for (auto &a : args) cargs.push_back(const_cast<char *>(a.c_str()));
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    // A session that has not ended after its time limit is killed and fails,
    // so that one hang cannot stall the whole run.
    int status = 0;
    bool timed_out = false;
    for (int waited_ms = 0;; waited_ms += 10) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return false;
        if (waited_ms >= session_limit_ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            timed_out = true;
            break;
        }
        usleep(10000);
    }
    std::string actual = slurp(out_path);
    bool ok = actual == s.expected && !timed_out;
    if (timed_out)
        std::cout << name << ": session at line " << s.first_line << " did not end within "
                  << session_limit_ms / 1000 << " s and was stopped\n";
    if (!ok) {
        std::cout << name << ": session at line " << s.first_line
                  << " differs (- expected, + actual):\n";
        std::fflush(stdout);
        std::string cmd = "diff -u " + exp_path + " " + out_path;
        if (std::system(cmd.c_str()) == -1) std::cout << actual;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != s.want_status) {
        std::cout << name << ": session at line " << s.first_line << ": exit status ";
        if (WIFEXITED(status))
            std::cout << WEXITSTATUS(status);
        else
            std::cout << "signal " << WTERMSIG(status);
        std::cout << ", expected " << s.want_status << "\n";
        ok = false;
    }
    unlink(in_path.c_str());
    unlink(out_path.c_str());
    unlink(exp_path.c_str());
    rmdir(dir.c_str());
    return ok;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: transcript_runner vorelix-binary transcript\n";
        return 2;
    }
    std::ifstream in(argv[2]);
    if (!in) {
        std::cerr << "cannot read " << argv[2] << "\n";
        return 2;
    }
    if (const char *limit = std::getenv("VX_SESSION_LIMIT")) session_limit_ms = std::atoi(limit) * 1000;
    char *binary = realpath(argv[1], nullptr);  // the session runs in another folder
    if (!binary) {
        std::cerr << "cannot find " << argv[1] << "\n";
        return 2;
    }
    std::string path = argv[2];
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    bool ok = true;
    for (const session &s : read_sessions(in))
        ok = run_session(binary, argv[2], s, folder) && ok;
    free(binary);
    return ok ? 0 : 1;
}
