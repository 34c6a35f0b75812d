#include "tests/e2e/web.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/e2e/screenshot.h"

std::string HttpGet(int port, const std::string& target) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE. A short send
        // skips reading, so the reply stays empty.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buf[4096];
            ssize_t n;
            while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, n);
        }
    }
    close(fd);
    auto body = reply.find("\r\n\r\n");
    // In a status line such as "HTTP/1.0 200 OK", the four characters from offset 8 are " 200".
    // The body starts just after the first blank line.
    return reply.compare(8, 4, " 200") == 0 && body != std::string::npos ? reply.substr(body + 4) : "";
}

std::string Chromium(const std::string& args, const std::string& url, const std::string& profile) {
    return Output(
        "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--user-data-dir=" +
        profile + " " + args + " '" + url + "' 2>/dev/null");
}

bool HaveChromium() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }
