// Url: a URL text split into scheme, user information, domain, port, path, query and fragment.
#pragma once

#include "runtime/vesper.h"

namespace plinth {

class Url : public Object {
public:
    Url() = default;
    Url(const String& url, const String& defaultScheme, int defaultPort);

    void Set(const String& url);
    String Domain() const { return _domain; }
    int Port() const { return _port; }
    // The path, then "?" and the query and "#" and the fragment when they are not empty.
    String FullPath() const;

    String _url, _scheme, _username, _password, _domain;
    int _port = 0;
    String _path = String("/"), _query, _fragment, _defaultScheme;
    int _defaultPort = 0;
};

}  // namespace plinth
