// mkman NAME SECTION VERSION DATE SUMMARY [EXTRA] < HELP > PAGE: a manual page in roff made from a
// program's --help text, so that the page and the help cannot say different things. The help's shape:
//   usage: NAME ...            the synopsis, with indented lines that name the program again
//   text                       the description (a blank line starts a new paragraph)
//   Heading:                   a section (Options:, Files:, Environment: ...), holding
//     --flag VALUE             an item's tag, two spaces in,
//         text                 and its text, further in (plain lines are paragraphs)
// EXTRA is a roff file appended as it is (SEE ALSO and the like).
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Text as roff input lines of at most 80 bytes (longer ones are a style fault), broken between words;
// a word longer than that keeps a line of its own.
std::string Filled(const std::string& text) {
    std::istringstream words(text);
    std::string word, line, out;
    while (words >> word) {
        if (!line.empty() && Escape(line + " " + word).size() > 80) {
            out += Escape(line) + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + Escape(line) + "\n";
}

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::size_t Indent(const std::string& s) {
    std::size_t n = s.find_first_not_of(' ');
    return n == std::string::npos ? s.size() : n;
}

// "--server URL" as bold words for what is typed literally and italics for what the reader fills in.
std::string Tag(const std::string& tag) {
    std::istringstream words(tag);
    std::string word, out;
    while (words >> word) {
        bool literal = word[0] == '-' || (std::islower(static_cast<unsigned char>(word[0])) &&
                                          word.find('|') != std::string::npos);
        out += (out.empty() ? "" : " ") + std::string(literal ? "\\fB" : "\\fI") + Escape(word) + "\\fR";
    }
    return out;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: mkman NAME SECTION VERSION DATE SUMMARY [EXTRA] < HELP > PAGE\n");
        return 2;
    }
    std::string name = argv[1], section = argv[2];
    std::vector<std::string> lines;
    for (std::string line; std::getline(std::cin, line);) lines.push_back(line);
    if (lines.empty() || lines[0].rfind("usage: " + name, 0) != 0) {
        std::fprintf(stderr, "mkman: the help does not begin with \"usage: %s\"\n", name.c_str());
        return 1;
    }
    std::ostringstream page;
    page << ".TH " << Upper(name) << " " << section << " \"" << argv[4] << "\" \"" << name << " " << argv[3]
         << "\" \""
         << (section == "6"   ? "Games"
             : section == "8" ? "System Administration"
                              : "User Commands")
         << "\"\n";
    page << ".SH NAME\n" << name << " \\- " << Escape(argv[5]) << "\n.SH SYNOPSIS\n.nf\n";
    std::size_t i = 0;
    page << Escape(lines[i++].substr(7)) << "\n";
    while (i < lines.size() && Indent(lines[i]) > 0 && Trim(lines[i]).rfind(name, 0) == 0)
        page << Escape(Trim(lines[i++])) << "\n";
    page << ".fi\n.SH DESCRIPTION\n";
    // A heading starts a paragraph of its own: .PP right after .SH is redundant (mandoc warns).
    bool inItem = false, paragraphOpen = false, afterHeading = true;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string text = Trim(line);
        if (text.empty()) {
            paragraphOpen = inItem = false;
            continue;
        }
        std::size_t indent = Indent(line);
        if (indent == 0 && text.back() == ':' && text.find(' ') == std::string::npos) {
            page << ".SH " << Upper(text.substr(0, text.size() - 1)) << "\n";
            paragraphOpen = inItem = false;
            afterHeading = true;
            continue;
        }
        if (indent == 2) {
            page << ".TP\n" << Tag(text) << "\n";
            inItem = true;
            paragraphOpen = false;
        } else if (indent > 2 && inItem) {
            page << Filled(text);
        } else {
            if (!paragraphOpen && !afterHeading) page << ".PP\n";
            page << Filled(text);
            paragraphOpen = true;
            inItem = false;
        }
        afterHeading = false;
    }
    if (argc == 7) {
        std::ifstream extra(argv[6]);
        if (!extra) {
            std::fprintf(stderr, "mkman: cannot read %s\n", argv[6]);
            return 1;
        }
        page << extra.rdbuf();
    }
    std::cout << page.str();
    return std::cout.good() ? 0 : 1;
}
