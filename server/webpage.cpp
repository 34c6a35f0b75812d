// The page's markup and stylesheet.
#include "server/webpage.h"

#include <array>
#include <ctime>

namespace scores {
namespace {

// Indexed by difficulty minus one, like kPaths below: entry t names difficulty t + 1 on section
// headings and in the navigation.
constexpr const auto& kNames = kGameTypeLabels;
// The path words of the boards, in difficulty order: PageDifficulty matches them, and RenderPage
// links /boards/ followed by each of them.
constexpr std::array<std::string_view, kGameTypes> kPaths = {"easy", "normal", "hard"};

// Inlined into every page's head, so the page needs no second request. The hide-narrow, badge and
// when classes are what the narrow-screen rule at the end swaps between.
constexpr std::string_view kStyle = R"(
:root{color-scheme:dark;--ink:#e8e2d0;--dim:#9a937f;--bg:#1b1a22;--band:#26242f;--gold:#f0c04a;--ok:#6fd08c}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--ink);font:16px/1.45 system-ui,sans-serif}
header,main{max-width:56rem;margin:0 auto;padding:0 1rem}
header{padding-top:1.2rem}
h1{margin:0;color:var(--gold);font-size:1.8rem;letter-spacing:.04em}
header p,footer p{margin:.3rem 0 .6rem;color:var(--dim)}
footer{max-width:56rem;margin:0 auto 2rem;padding:0 1rem}
code{overflow-wrap:anywhere}
nav a{display:inline-block;margin:0 .4rem .4rem 0;padding:.25rem .7rem;border-radius:1rem;background:var(--band);color:var(--ink);text-decoration:none}
nav a[aria-current]{background:var(--gold);color:var(--bg)}
section{margin:1.2rem 0 2rem}
h2{font-size:1.25rem;margin:0 0 .4rem;border-bottom:2px solid var(--gold)}
table{width:100%;border-collapse:collapse}
th{text-align:left;color:var(--dim);font-weight:600;font-size:.85rem}
th,td{padding:.4rem .5rem}
tbody tr:nth-child(odd){background:var(--band)}
.n{text-align:right;font-variant-numeric:tabular-nums}
.name{font-weight:600;word-break:break-word}
.mark,.badge{color:var(--ok);font-weight:700;white-space:nowrap}
.badge{display:none;font-size:.85rem;text-decoration:underline dotted}
a{color:var(--gold)}
.empty{color:var(--dim)}
@media (max-width:600px){body{font-size:15px}th,td{padding:.35rem .4rem}.when time{white-space:nowrap}.when span,.badge{display:block}.hide-narrow{display:none}}
)";

// Renders a Unix time in UTC as a time element whose datetime stamp is minute-precise ISO. For 0
// it gives 1970-01-01T00:00Z with the text 1970-01-01 and 00:00 UTC. The clock part sits in a span
// that the narrow layout moves to its own line. A time gmtime_r cannot convert gives an empty
// cell.
std::string Played(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return "";
    char date[16], time[16], iso[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    std::strftime(time, sizeof time, "%H:%M", &tm);
    std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%MZ", &tm);
    return "<time datetime=\"" + std::string(iso) + "\">" + date + " <span>" + time + " UTC</span></time>";
}

constexpr std::string_view kDescription =
    "The best runs of Crate Crawl, a top-down dungeon shooter, on Easy, Normal and Hard, with the proofs "
    "the server played them again from.";

// The page's head with its style, up to the opening of its body.
std::string Head(std::string_view title) {
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<meta name=\"description\" content=\"" +
           std::string(kDescription) + "\"><title>" + std::string(title) + "</title><style>" +
           std::string(kStyle) + "</style></head><body>\n";
}

// On a narrow screen the awards, the verified mark and the proof columns give way: a mark under the name,
// a link to the proof, shows instead. Where every run is verified, no column or mark says so.
std::string Row(int place, const BoardRow& r, bool verifiedOnly) {
    // Trailing spaces are cut: for "Ann  " the last non-space is at index 2, so 3 characters
    // remain. For an empty or all-space name find_last_not_of gives npos, npos + 1 wraps to 0, and
    // the name becomes empty.
    std::string name = r.name.substr(0, r.name.find_last_not_of(' ') + 1);
    std::string id = std::to_string(r.runId);
    // One link serves both the badge and the proof column. The download attribute saves the run as
    // cratecrawl-run-ID.txt, the file name the footer's replay command uses.
    std::string link = "href=\"/runs/" + id + "\" download=\"cratecrawl-run-" + id + ".txt\"";
    std::string html =
        "<tr><td class=\"n\">" + std::to_string(place) + "</td><td class=\"name\">" + EscapeHtml(name);
    // A run id of 0 means no verified run: such a row gets no badge, an empty verified cell and an
    // empty proof cell.
    if (r.runId)
        html += "<a class=\"badge\" " + link + ">" + (verifiedOnly ? "proof" : "&#10003; verified") + "</a>";
    html += "</td><td class=\"n\">" + std::to_string(r.score) + "</td><td class=\"n hide-narrow\">" +
            std::to_string(r.awards) + "</td>";
    // This cell is written only when RenderPage wrote the Verified header, so every row keeps the
    // header's column count.
    if (!verifiedOnly) {
        html += r.runId ? "<td class=\"mark hide-narrow\">&#10003; verified</td>"
                        : "<td class=\"hide-narrow\"></td>";
    }
    html += "<td class=\"when\">" + Played(r.achieved) + "</td><td class=\"hide-narrow\">";
    if (r.runId) html += "<a " + link + ">proof</a>";
    return html + "</td></tr>\n";
}

}  // namespace

// Both spellings give the same number: "hard" and "3" give 3, while "Hard", "0" or "4" match
// nothing and give 0.
int PageDifficulty(std::string_view name) {
    for (int t = 0; t < kGameTypes; ++t)
        if (name == kPaths[t] || name == std::to_string(t + 1)) return t + 1;
    return 0;
}

// Replaces the five characters that can end a text or a quoted attribute value. Every other byte,
// multibyte UTF-8 included, is copied unchanged, so the output is never shorter than the input;
// hence the reserve.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string RenderPage(const std::vector<PageBoard>& boards, bool verifiedOnly, std::size_t games,
                       std::string_view gameLink) {
    // With exactly one board, that board's difficulty marks its navigation link as the current
    // page. With none or several boards, the All link is marked instead.
    int only = boards.size() == 1 ? boards[0].gameType : 0;
    std::string html =
        Head("Crate Crawl scores") + "<header><h1>Crate Crawl</h1><p>" +
        (verifiedOnly ? "Every score here comes from a run the server played again from its proof."
                      : "The best scores sent by the game. &#10003; marks a run the server played "
                        "again from its proof.") +
        " Awards count the times a run scored: each crate opened and each monster hit or beaten."
        "</p><p><a href=\"#watch\">How to watch a run</a>";
    // Escaped because it lands inside a quoted href.
    if (!gameLink.empty()) html += " &middot; <a href=\"" + EscapeHtml(gameLink) + "\">Get the game</a>";
    html += "</p><nav><a href=\"/\"" + std::string(only == 0 ? " aria-current=\"page\"" : "") + ">All</a>";
    for (int t = 0; t < kGameTypes; ++t)
        html += "<a href=\"/boards/" + std::string(kPaths[t]) + "\"" +
                (only == t + 1 ? " aria-current=\"page\"" : "") + ">" + std::string(kNames[t]) + "</a>";
    html += "</nav></header>\n<main>\n";
    for (const PageBoard& board : boards) {
        std::string title(kNames[board.gameType - 1]);
        // Only a page holding several games names the game, e.g. "Game 2: Hard". With one game the
        // difficulty alone is the title.
        if (games > 1) title = "Game " + std::to_string(board.game) + ": " + title;
        html += "<section><h2>" + title + "</h2>\n";
        // An empty board still gets its heading, so every requested difficulty shows up, but it
        // gets no table.
        if (board.rows.empty()) {
            html += "<p class=\"empty\">No scores yet.</p></section>\n";
            continue;
        }
        html +=
            "<table><thead><tr><th class=\"n\">#</th><th>Name</th><th class=\"n\">Score</th>"
            "<th class=\"n hide-narrow\">Awards</th>";
        if (!verifiedOnly) html += "<th class=\"hide-narrow\">Verified</th>";
        html += "<th>Played</th><th class=\"hide-narrow\">Proof</th></tr></thead><tbody>\n";
        int place = 0;
        // Places count from 1 in the order the rows are given, so the rows must already be in
        // board order.
        for (const BoardRow& row : board.rows) html += Row(++place, row, verifiedOnly);
        html += "</tbody></table></section>\n";
    }
    html +=
        "</main>\n<footer><h2 id=\"watch\">How to watch a run</h2><p>Each verified run's proof link "
        "downloads "
        "the run as the game recorded it. The game plays it back, update for update, with "
        "<code>cratecrawl --replay cratecrawl-run-ID.txt</code>";
    if (!gameLink.empty()) html += " (<a href=\"" + EscapeHtml(gameLink) + "\">get the game</a>)";
    return html + ".</p></footer></body></html>\n";
}

std::string RenderErrorPage(std::string_view title, std::string_view reason) {
    // Escaped once here and used twice. Head inserts its title as given, so the heading is not
    // escaped a second time.
    std::string heading = EscapeHtml(title);
    return Head("Crate Crawl: " + heading) + "<header><h1>Crate Crawl</h1></header>\n<main><section><h2>" +
           heading + "</h2><p>" + EscapeHtml(reason) +
           ".</p><p><a href=\"/\">The score boards</a></p></section></main></body></html>\n";
}

// A string literal, so the returned view stays valid for the whole program.
std::string_view RobotsText() {
    return "User-agent: *\n"
           "Disallow: /Scores.php\n"
           "Disallow: /runs/\n"
           "Disallow: /healthz\n"
           "Disallow: /metrics\n";
}

}  // namespace scores
