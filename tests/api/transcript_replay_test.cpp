// Every session of the transcripts that the terminal program runs with plain
// options (-t alone or with -m, typed lines only, no files) is entered through the
// library as one text, with the prompts shown: the log must be the
// transcript byte for byte, less the empty line that starts test mode and
// the farewell that ends it.  This shows that a line entered through the
// library runs exactly as at the prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "vorelix.h"

namespace {

struct replay {
    std::string expected, input;
    int first_line = 1;
    bool plain = true;  // no options but -m, no explicit input, status 0
    std::optional<double> multiplier;  // the session's -m, if it has one
    std::vector<std::string> prompts;  // from "## prompt:"
};

// A prompt, after any colour escapes written before it.
const std::regex prompt_re("^(?:\x1b\\[[0-9;]*m)*"
                           R"(([0-9]+-> |Enter [^:]*: | ==== .* ==== ))");

std::vector<replay> read_replays(const std::string &path) {
    std::ifstream in(path);
    std::vector<replay> out(1);
    std::vector<std::string> typed;
    auto finish = [&]() {
        if (!typed.empty() && typed.back().empty()) typed.pop_back();
        for (auto &t : typed) out.back().input += t + "\n";
        typed.clear();
    };
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        line_no++;
        if (line.rfind("## ---", 0) == 0) {
            finish();
            out.emplace_back();
            out.back().first_line = line_no + 1;
            continue;
        }
        if (line.rfind("##", 0) == 0) {
            replay &r = out.back();
            static const std::regex memory_only(R"(## args: -m ([0-9.]+))");
            std::smatch mm;
            if (std::regex_match(line, mm, memory_only))
                r.multiplier = std::stod(mm.str(1));
            else if (line.rfind("## prompt:", 0) == 0) {
                size_t open = line.find('"'), close = line.rfind('"');
                if (open != std::string::npos && close > open)
                    r.prompts.push_back(line.substr(open + 1, close - open - 1));
            } else
                for (const char *word : {"## args:", "## argv:", "## stdin:", "## no-stdin", "## exit:"})
                    if (line.rfind(word, 0) == 0) r.plain = false;
            continue;
        }
        out.back().expected += line + "\n";
        std::smatch m;
        if (std::regex_search(line, m, prompt_re)) {
            typed.push_back(line.substr(m.length(0)));
            continue;
        }
        for (const std::string &p : out.back().prompts)
            if (line.rfind(p, 0) == 0) {
                typed.push_back(line.substr(p.size()));
                break;
            }
    }
    finish();
    return out;
}

// Commands that reach outside the session: files, the terminal's pager.
bool reaches_outside(const std::string &input) {
    static const std::regex outside(R"((^|\n)\s*(read|save|pause)\b)", std::regex::icase);
    return std::regex_search(input, outside);
}

std::vector<std::string> transcript_files() {
    std::vector<std::string> files;
    for (auto &e : std::filesystem::directory_iterator(VX_TRANSCRIPT_DIR))
        if (e.path().extension() == ".vx") files.push_back(e.path().stem().string());
    std::sort(files.begin(), files.end());
    return files;
}

class TranscriptReplay : public testing::TestWithParam<std::string> {};

TEST_P(TranscriptReplay, LibraryLogEqualsTheTranscript) {
    const std::string path = std::string(VX_TRANSCRIPT_DIR) + "/" + GetParam() + ".vx";
    int replayed = 0;
    for (const replay &r : read_replays(path)) {
        if (!r.plain || reaches_outside(r.input)) continue;
        vx::session s(vx::options{r.multiplier, true});
        vx::result got = s.enter(r.input);
        const std::string farewell = "\nThank you for using Vorelix!\n";
        std::string log = "\n" + got.output;
        if (!got.ended) {
            log += std::to_string(s.current_space()) + "-> ";
        }
        log += farewell;
        // Leaving, the terminal puts back the default colour before its
        // farewell; the library writes no farewell, so the harness's own
        // farewell stands without that escape.
        std::string expected = r.expected;
        const std::string reset_farewell = "\x1b[0m" + farewell.substr(1);
        if (expected.size() >= reset_farewell.size() &&
            expected.compare(expected.size() - reset_farewell.size(), reset_farewell.size(), reset_farewell) == 0)
            expected.replace(expected.size() - reset_farewell.size(), 4, "");
        EXPECT_EQ(log, expected) << GetParam() << ".vx, session from line " << r.first_line;
        replayed++;
    }
    if (replayed == 0) GTEST_SKIP() << "no session without options or files";
}

INSTANTIATE_TEST_SUITE_P(Transcripts, TranscriptReplay, testing::ValuesIn(transcript_files()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!isalnum((unsigned char)c)) c = '_';
                             return name;
                         });

}  // namespace
