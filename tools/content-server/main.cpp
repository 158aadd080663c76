// Development content server: serves variant packs, the pack list per account,
// the update list and the signed installer over HTTPS, and the connectivity
// probe over plain HTTP. Loopback only. Fault switches let tests break a
// request on purpose: status 500 or 404, a body cut half-way, a body that
// stops half-way (stall), no answer at all (hang), a slow but steady body,
// a list without its marker, a redirection, a tampered body (one byte
// changed: "tamper" for the installer, "badsig" for the signature), a body
// cut half-way on a response without Content-Length and then closed cleanly
// ("nolength"), a Content-Length smaller than the body ("shortlength"), an
// HTML page with status 200 in place of the file ("html") and a body that
// drips one byte every --drip-ms milliseconds ("drip").
//
//   content-server --root DIR --cert PEM --key PEM
//                  [--packs DIR] [--updates DIR] [--accounts FILE]
//                  [--https-port N] [--http-port M] [--port-file FILE]
//                  [--fault MODE[:PATHPREFIX]] [--stall-seconds S] [--drip-ms MS]
//                  [--exit-with-parent]
//
// URL "/VemloEGEOGE/EGE/Pack<N>/<K>.vrf" is served from <packs>/Pack<N>/<K>.vrf
// (packs defaults to <root>/EGE); "/VemloEGEOGE/Manager_updateVemloEGEPersonal.*"
// from <updates> (defaults to <root>). A port of 0 (the default) picks a free
// port; the chosen ports are printed as "listening https=N http=M" and written
// to --port-file. While running, the plain-HTTP port also answers:
//   POST /__control/fault?mode=MODE&path=PREFIX&count=C[&dripms=MS]
//        (a PREFIX ending in "$" matches that one path only)
//   GET  /__control/log      request log, one line a request:
//        "METHOD PATH<TAB>User-Agent<TAB>Referer<TAB>RegLogin<TAB>Via<TAB>Accept-Language<TAB>Cookie"
// The pack list answer sets the cookie "VemloSession" (clients are expected to
// send it back).
//   POST /__control/clearlog

#include <httplib.h>

#include <malloc.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kBase = "/VemloEGEOGE/";
const std::string kListPath = "/VemloEGEOGE/auto.php";
const std::vector<std::string> kModes = {"none",     "500",      "404",         "cut",  "stall",
                                         "hang",     "slow",     "nomarker",    "redirect",
                                         "tamper",   "badsig",   "nolength",    "shortlength",
                                         "html",     "drip"};

struct Fault {
    std::string mode = "none"; // see kModes
    std::string prefix = kBase;
    int count = -1;            // times left; -1 = always
};

struct State {
    fs::path packs;
    fs::path updates;
    fs::path accounts;
    int stallSeconds = 30;
    std::atomic<int> dripMs{5000};
    std::mutex mutex;
    Fault fault;
    std::vector<std::string> log;
    std::atomic<bool> stopping{false};
};

State g;

void usage()
{
    std::cerr << "usage: content-server --root DIR --cert PEM --key PEM [--packs DIR] [--updates DIR]\n"
                 "         [--accounts FILE] [--https-port N] [--http-port M] [--port-file FILE]\n"
                 "         [--fault MODE[:PATHPREFIX]] [--stall-seconds S] [--drip-ms MS]\n"
                 "         [--exit-with-parent]\n"
                 "  MODE: none, 500, 404, cut, stall, hang, slow, nomarker, redirect,\n"
                 "        tamper, badsig, nolength, shortlength, html, drip\n"
                 "  accounts file: one \"login = 1,2,3\" a line; an empty login is the\n"
                 "  account of requests without RegLogin; without the file every pack\n"
                 "  folder except Pack0 is listed for everyone.\n";
}

std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool allDigits(const std::string &s)
{
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The fault that applies to this request, consuming one use of it.
std::string takeFault(const std::string &path)
{
    std::lock_guard<std::mutex> lock(g.mutex);
    Fault &f = g.fault;
    // A prefix ending in "$" names one path exactly.
    const bool exact = !f.prefix.empty() && f.prefix.back() == '$';
    const bool matches = exact ? path == f.prefix.substr(0, f.prefix.size() - 1)
                               : path.rfind(f.prefix, 0) == 0;
    if (f.mode == "none" || f.count == 0 || !matches)
        return "none";
    if (f.count > 0)
        --f.count;
    return f.mode;
}

void record(const httplib::Request &req)
{
    std::string line = req.method + " " + req.path + "\t" + req.get_header_value("User-Agent") + "\t" +
                       req.get_header_value("Referer") + "\t" + req.get_param_value("RegLogin") + "\t" +
                       req.get_header_value("Via") + "\t" + req.get_header_value("Accept-Language") +
                       "\t" + req.get_header_value("Cookie");
    std::lock_guard<std::mutex> lock(g.mutex);
    g.log.push_back(line);
}

// Sends body, or breaks it as the fault asks. Returns true when handled.
void pause(int tenths)
{
    for (int i = 0; i < tenths && !g.stopping; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void sendBody(httplib::Response &res, std::string body, const std::string &contentType,
              const std::string &fault)
{
    if ((fault == "tamper" || fault == "badsig") && !body.empty())
        body[body.size() / 2] = static_cast<char>(body[body.size() / 2] ^ 0x01);
    if (fault == "hang") {
        // No status line until the stall is over (or the server stops).
        pause(g.stallSeconds * 10);
    }
    if (fault == "slow") {
        // The body in twenty steps, 100 ms apart: slow but never silent.
        auto data = std::make_shared<std::string>(std::move(body));
        const size_t step = std::max<size_t>(1, data->size() / 20);
        res.set_content_provider(
            data->size(), contentType, [data, step](size_t offset, size_t, httplib::DataSink &sink) {
                pause(1);
                sink.write(data->data() + offset, std::min(step, data->size() - offset));
                return !g.stopping.load();
            });
        return;
    }
    if (fault == "html") {
        // What a captive portal or a broken proxy sends in place of the file.
        res.set_content("<!DOCTYPE html>\n<html><head><title>Service unavailable</title></head>"
                        "<body><h1>Service temporarily unavailable</h1></body></html>\n",
                        "text/html; charset=utf-8");
        return;
    }
    if (fault == "nolength") {
        // No Content-Length: half the body, then a clean close, which such a
        // response cannot tell apart from its end.
        auto data = std::make_shared<std::string>(std::move(body));
        res.set_header("Connection", "close");
        res.set_content_provider(contentType, [data](size_t offset, httplib::DataSink &sink) {
            const size_t half = data->size() / 2;
            if (offset < half) {
                sink.write(data->data() + offset, half - offset);
                return true;
            }
            return false; // ends the response by closing the connection
        });
        return;
    }
    if (fault == "shortlength") {
        // Content-Length says half; the whole body follows it on the wire.
        auto data = std::make_shared<std::string>(std::move(body));
        res.set_header("Connection", "close");
        res.set_content_provider(data->size() / 2, contentType,
                                 [data](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset == 0)
                                         sink.write(data->data(), data->size());
                                     return true;
                                 });
        return;
    }
    if (fault == "drip") {
        // One byte at a time, never silent for long, never done in time.
        auto data = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(data->size(), contentType,
                                 [data](size_t offset, size_t, httplib::DataSink &sink) {
                                     const int ms = g.dripMs.load();
                                     for (int waited = 0; waited < ms && !g.stopping; waited += 10)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     sink.write(data->data() + offset, 1);
                                     return !g.stopping.load();
                                 });
        return;
    }
    if (fault == "cut" || fault == "stall") {
        auto data = std::make_shared<std::string>(std::move(body));
        const bool stall = fault == "stall";
        res.set_content_provider(
            data->size(), contentType,
            [data, stall](size_t offset, size_t, httplib::DataSink &sink) {
                const size_t half = data->size() / 2;
                if (offset < half) {
                    sink.write(data->data() + offset, half - offset);
                    return true;
                }
                if (stall)
                    pause(g.stallSeconds * 10);
                return false; // closes the connection mid-body
            });
        return;
    }
    res.set_content(body, contentType);
}

bool applyStatusFault(httplib::Response &res, const std::string &fault)
{
    if (fault == "500") {
        res.status = 500;
        res.set_content("Internal Server Error", "text/plain");
        return true;
    }
    if (fault == "404") {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return true;
    }
    if (fault == "redirect") {
        res.status = 302;
        res.set_header("Location", "http://127.0.0.1:9/elsewhere");
        return true;
    }
    return false;
}

bool readFile(const fs::path &p, std::string &out)
{
    std::error_code ec;
    if (!fs::is_regular_file(p, ec))
        return false;
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::string packListFor(const std::string &login)
{
    std::vector<std::string> numbers;
    if (!g.accounts.empty()) {
        std::ifstream in(g.accounts);
        std::string line;
        while (std::getline(in, line)) {
            line = trim(line);
            if (line.empty() || line[0] == '#')
                continue;
            const auto eq = line.find('=');
            if (eq == std::string::npos || trim(line.substr(0, eq)) != login)
                continue;
            std::stringstream items(line.substr(eq + 1));
            std::string item;
            while (std::getline(items, item, ','))
                if (allDigits(trim(item)))
                    numbers.push_back(trim(item));
            break;
        }
    } else {
        std::error_code ec;
        std::map<long, std::string> found;
        for (const auto &e : fs::directory_iterator(g.packs, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("Pack", 0) == 0 && allDigits(name.substr(4)) && name != "Pack0")
                found[std::stol(name.substr(4))] = name.substr(4);
        }
        for (const auto &[n, s] : found)
            numbers.push_back(s);
    }
    std::string text = "<html><body><list>";
    for (const auto &n : numbers)
        text += n + ",";
    text += "</list></body></html>";
    return text;
}

// Maps a request path to a file: only "EGE/Pack<N>/<K>.vrf" and the update
// files; anything else (including any "..") is not served.
bool mapPath(const std::string &path, fs::path &file)
{
    if (path.rfind(kBase, 0) != 0)
        return false;
    const std::string rest = path.substr(kBase.size());
    static const std::vector<std::string> updates = {
        "Manager_updateVemloEGEPersonal.lst", "Manager_updateVemloEGEPersonal.exe",
        "Manager_updateVemloEGEPersonal.exe.sig"};
    for (const auto &u : updates)
        if (rest == u) {
            file = g.updates / u;
            return true;
        }
    // EGE/Pack<N>/<K>.vrf
    if (rest.rfind("EGE/Pack", 0) != 0)
        return false;
    const std::string tail = rest.substr(8);
    const auto slash = tail.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string n = tail.substr(0, slash);
    const std::string leaf = tail.substr(slash + 1);
    if (!allDigits(n) || leaf.size() < 5 || leaf.substr(leaf.size() - 4) != ".vrf" ||
        !allDigits(leaf.substr(0, leaf.size() - 4)))
        return false;
    file = g.packs / ("Pack" + n) / leaf;
    return true;
}

void setupContent(httplib::Server &s)
{
    s.Post(kListPath, [](const httplib::Request &req, httplib::Response &res) {
        record(req);
        const std::string fault = takeFault(req.path);
        if (applyStatusFault(res, fault))
            return;
        std::string body = fault == "nomarker" ? std::string("<html><body>no list here</body></html>")
                                               : packListFor(req.get_param_value("RegLogin"));
        res.set_header("Set-Cookie", "VemloSession=dev-session; Path=/");
        sendBody(res, body, "text/html; charset=utf-8", fault);
    });
    s.Get(R"(/VemloEGEOGE/.*)", [](const httplib::Request &req, httplib::Response &res) {
        record(req);
        fs::path file;
        std::string body;
        if (!mapPath(req.path, file) || !readFile(file, body)) {
            res.status = 404;
            res.set_content("Not Found", "text/plain");
            return;
        }
        const std::string fault = takeFault(req.path);
        if (applyStatusFault(res, fault))
            return;
        sendBody(res, body, "application/octet-stream", fault);
    });
}

void setupProbeAndControl(httplib::Server &s)
{
    s.Get("/", [](const httplib::Request &req, httplib::Response &res) {
        record(req);
        const std::string fault = takeFault(req.path);
        if (applyStatusFault(res, fault))
            return;
        sendBody(res, "<html><body>ok</body></html>", "text/html", fault);
    });
    s.Post("/__control/fault", [](const httplib::Request &req, httplib::Response &res) {
        Fault f;
        f.mode = req.has_param("mode") ? req.get_param_value("mode") : "none";
        if (req.has_param("path"))
            f.prefix = req.get_param_value("path");
        if (req.has_param("count"))
            f.count = std::atoi(req.get_param_value("count").c_str());
        if (req.has_param("dripms"))
            g.dripMs = std::max(1, std::atoi(req.get_param_value("dripms").c_str()));
        if (std::find(kModes.begin(), kModes.end(), f.mode) == kModes.end()) {
            res.status = 400;
            res.set_content("unknown mode\n", "text/plain");
            return;
        }
        std::lock_guard<std::mutex> lock(g.mutex);
        g.fault = f;
        res.set_content("ok\n", "text/plain");
    });
    s.Get("/__control/log", [](const httplib::Request &, httplib::Response &res) {
        std::string text;
        std::lock_guard<std::mutex> lock(g.mutex);
        for (const auto &l : g.log)
            text += l + "\n";
        res.set_content(text, "text/plain; charset=utf-8");
    });
    s.Post("/__control/clearlog", [](const httplib::Request &, httplib::Response &res) {
        std::lock_guard<std::mutex> lock(g.mutex);
        g.log.clear();
        res.set_content("ok\n", "text/plain");
    });
}

} // namespace

int main(int argc, char **argv)
{
    std::string root, cert, key, packs, updates, accounts, portFile, faultArg;
    int httpsPort = 0, httpPort = 0;
    bool exitWithParent = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--root") root = next();
        else if (a == "--cert") cert = next();
        else if (a == "--key") key = next();
        else if (a == "--packs") packs = next();
        else if (a == "--updates") updates = next();
        else if (a == "--accounts") accounts = next();
        else if (a == "--port-file") portFile = next();
        else if (a == "--fault") faultArg = next();
        else if (a == "--https-port") httpsPort = std::atoi(next().c_str());
        else if (a == "--http-port") httpPort = std::atoi(next().c_str());
        else if (a == "--stall-seconds") g.stallSeconds = std::atoi(next().c_str());
        else if (a == "--drip-ms") g.dripMs = std::max(1, std::atoi(next().c_str()));
        else if (a == "--exit-with-parent") exitWithParent = true;
        else if (a == "--help" || a == "-h") { usage(); return 0; }
        else { std::cerr << "unknown argument: " << a << "\n"; usage(); return 2; }
    }
    if (root.empty() || cert.empty() || key.empty()) {
        usage();
        return 2;
    }
    g.packs = packs.empty() ? fs::path(root) / "EGE" : fs::path(packs);
    g.updates = updates.empty() ? fs::path(root) : fs::path(updates);
    g.accounts = accounts;
    if (!faultArg.empty()) {
        const auto colon = faultArg.find(':');
        g.fault.mode = faultArg.substr(0, colon);
        if (colon != std::string::npos)
            g.fault.prefix = faultArg.substr(colon + 1);
        if (std::find(kModes.begin(), kModes.end(), g.fault.mode) == kModes.end()) {
            std::cerr << "content-server: unknown fault mode " << g.fault.mode << "\n";
            usage();
            return 2;
        }
    }

    // SIGINT/SIGTERM are taken by a waiting thread that stops both servers.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A test that dies must not leave its server behind.
    if (exitWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1)
            return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Every answer's body is read into memory afresh. Left to glibc, bodies
    // above 128 KB were mapped and unmapped for each request (page faults
    // on every one) until some larger block happened to be freed (such as
    // the Brotli encoder's, after a client asked for compression) and
    // raised the limit: the same request then took milliseconds more or
    // less, depending on what earlier clients had asked. A fixed limit
    // above any body keeps the server's speed the same for every client.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);

    httplib::SSLServer https(cert.c_str(), key.c_str());
    if (!https.is_valid()) {
        std::cerr << "content-server: cannot load certificate " << cert << " / key " << key << "\n";
        return 1;
    }
    httplib::Server http;
    for (httplib::Server *s : {static_cast<httplib::Server *>(&https), &http}) {
        s->set_read_timeout(5, 0);
        s->set_write_timeout(5, 0);
        // As a production web server answers: every write leaves at once
        // (a status line and its body in separate small writes would
        // otherwise wait for the client's delayed acknowledgement), and a
        // kept-alive connection serves a whole pack download, not only five
        // requests.
        s->set_tcp_nodelay(true);
        s->set_keep_alive_max_count(100);
    }
    setupContent(https);
    setupProbeAndControl(http);

    const std::string host = "127.0.0.1";
    if (httpsPort == 0)
        httpsPort = https.bind_to_any_port(host);
    else if (!https.bind_to_port(host, httpsPort))
        httpsPort = -1;
    if (httpPort == 0)
        httpPort = http.bind_to_any_port(host);
    else if (!http.bind_to_port(host, httpPort))
        httpPort = -1;
    if (httpsPort <= 0 || httpPort <= 0) {
        std::cerr << "content-server: cannot bind to " << host << "\n";
        return 1;
    }
    if (!portFile.empty()) {
        std::ofstream pf(portFile + ".part");
        pf << "https=" << httpsPort << "\nhttp=" << httpPort << "\n";
        pf.close();
        std::rename((portFile + ".part").c_str(), portFile.c_str());
    }
    std::cout << "listening https=" << httpsPort << " http=" << httpPort << std::endl;

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&set, &sig);
        g.stopping = true;
        https.stop();
        http.stop();
    });
    std::thread t1([&] { https.listen_after_bind(); });
    http.listen_after_bind();
    t1.join();
    if (!g.stopping) {
        // A listener ended by itself; make the stopper thread return.
        kill(getpid(), SIGTERM);
    }
    stopper.join();
    return 0;
}
