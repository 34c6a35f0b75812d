// URL parsing: the data part ("?" query, "#" fragment) is found first, then scheme, user information,
// and domain with port and path inside what comes before it.
#include "plinth/url.h"

namespace plinth {

// The defaults are kept in fields before Set runs, because Set falls back to them for the scheme
// and the port on every call.
Url::Url(const String& url, const String& defaultScheme, int defaultPort)
    : _defaultScheme(defaultScheme), _defaultPort(defaultPort) {
    Set(url);
}

void Url::Set(const String& url) {
    DBG_FRAME("Url.Set", this, url);
    _url = url;
    // Every part is reset first, so a second Set keeps nothing from the previous URL; the path
    // falls back to "/".
    _scheme = _defaultScheme;
    _username = _password = _domain = _query = _fragment = String();
    _port = _defaultPort;
    _path = String("/");

    int len = url.Length();
    int q = url.Find(String("?")), a = url.Find(String("#"));
    int n = len;
    if (q != -1 && a != -1) {
        if (a < q) q = -1;  // a "?" inside the fragment is not a query
        n = q != -1 ? q : a;
    } else if (q != -1 || a != -1) {
        n = q != -1 ? q : a;
    }
    // A found position counts only inside the address part, so a "://", "@" or ":" in the query or
    // fragment is ignored.
    auto before = [&](int p) { return p != -1 && p < n; };

    int cursor = 0;
    if (int p = url.Find(String("://")); before(p)) {
        _scheme = url.Slice(0, p);
        cursor = p + 3;
    }
    if (int at = url.Find(String("@"), cursor); before(at)) {
        // Only a colon before the "@" splits the user information into username and password.
        int colon = url.Find(String(":"), cursor);
        if (colon == -1 || colon >= at) {
            _username = url.Slice(cursor, at);
        } else {
            _username = url.Slice(cursor, colon);
            _password = url.Slice(colon + 1, at);
        }
        cursor = at + 1;
    }
    // The first ":" and "/" after the user information choose the case: in the example, cursor is
    // 7, p is -1 and s is 12, so the domain is "a.com" and the path is "/x", with the default
    // port.
    int p = url.Find(String(":"), cursor), s = url.Find(String("/"), cursor);
    if (!before(p)) p = -1;
    if (!before(s)) s = -1;
    if (p == -1 && s == -1) {
        _domain = url.Slice(cursor, n);
    } else if (p == -1 || (s != -1 && s < p)) {
        _domain = url.Slice(cursor, s);
        _path = url.Slice(s, n);
    } else if (s == -1) {
        _domain = url.Slice(cursor, p);
        _port = url.Slice(p + 1, n).ToInt();
    } else {
        _domain = url.Slice(cursor, p);
        _port = url.Slice(p + 1, s).ToInt();
        _path = url.Slice(s, n);
    }
    // The query runs to the "#" when there is one: "k=v" in the example, and the fragment is "f".
    if (q != -1) _query = a != -1 ? url.Slice(q + 1, a) : url.Slice(q + 1);
    if (a != -1) _fragment = url.Slice(a + 1);
}

String Url::FullPath() const {
    // An empty query or fragment drops its separator, so "/x?#" comes back as "/x".
    String full = _path;
    if (_query.Length() > 0) full += String("?") + _query;
    if (_fragment.Length() > 0) full += String("#") + _fragment;
    return full;
}

}  // namespace plinth
