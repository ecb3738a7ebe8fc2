// The page that -h writes: a whole HTML document whose text colours are all
// legible on its background, by the WCAG contrast ratio (at least 4.5:1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <string>

namespace {

// Standard output of vorelix -h fed with the given lines.
std::string html_page(const std::string &lines) {
    std::string command = "printf '" + lines + "' | " VORELIX_BIN " -h";
    FILE *p = popen(command.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Relative luminance of a "#RRGGBB" colour (WCAG 2).
double luminance(const std::string &hex) {
    double channel[3];
    for (int k = 0; k < 3; k++) {
        double c = std::stoi(hex.substr(1 + 2 * k, 2), nullptr, 16) / 255.0;
        channel[k] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2];
}

double contrast(const std::string &a, const std::string &b) {
    double la = luminance(a), lb = luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

TEST(HtmlPage, IsAWholeDocument) {
    std::string page = html_page("x+1\\n");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u) << page;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<body>"), std::string::npos);
    std::string tail = "</pre>\n</body>\n</html>\n";
    ASSERT_GE(page.size(), tail.size());
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
}

// Nine levels of parentheses use every one of the seven colours.
TEST(HtmlPage, EveryColourIsLegibleOnTheBackground) {
    std::string page = html_page("y=a*(b+c*(d+e*(f+g*(h+i*(j+k*(l+m*(n+o*(p+q*(r+s)))))))))\\n");
    std::smatch m;
    std::regex background("background-color: *(#[0-9A-Fa-f]{6})");
    ASSERT_TRUE(std::regex_search(page, m, background)) << page;
    std::string bg = m[1];
    std::regex text_colour("[^-]color: *(#[0-9A-Fa-f]{6})");
    ASSERT_TRUE(std::regex_search(page, m, text_colour)) << page;
    std::set<std::string> colours{m[1]};
    std::regex font("<font color=\"(#[0-9A-Fa-f]{6})\">");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), font); it != std::sregex_iterator();
         ++it)
        colours.insert((*it)[1]);
    EXPECT_EQ(colours.size(), 8u) << page;  // the text colour and seven depths
    for (const std::string &c : colours)
        EXPECT_GE(contrast(c, bg), 4.5) << c << " on " << bg;
}

// The ratio itself: black on white is 21:1, a colour on itself 1:1, and
// pure yellow on white is far below the minimum.
TEST(HtmlPage, ContrastRatioOfKnownPairs) {
    EXPECT_NEAR(contrast("#000000", "#FFFFFF"), 21.0, 1e-9);
    EXPECT_NEAR(contrast("#808080", "#808080"), 1.0, 1e-9);
    EXPECT_NEAR(contrast("#FFFF00", "#FFFFFF"), 1.07, 0.01);
}

}  // namespace
