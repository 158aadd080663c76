// Development signing key for update installers (Ed25519, libsodium).
// The key made here is for development and tests only: it lives in the build
// folder, never in the source tree or in the station.
//
//   vemlo-devsign keygen KEYFILE PUBFILE   new key; KEYFILE holds the secret
//                                          seed as hex (mode 0600), PUBFILE the
//                                          public key as hex (the value of the
//                                          build setting VEMLO_PUBLISHER_KEY)
//   vemlo-devsign sign KEYFILE FILE [SIG]  writes the 64-byte detached
//                                          signature of FILE to SIG (FILE.sig)
//   vemlo-devsign verify PUBHEX FILE [SIG] exit 0 when the signature verifies

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool readFile(const std::string &path, std::vector<unsigned char> &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const std::string &path, const void *data, size_t size, mode_t mode)
{
    const std::string part = path + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

bool fromHex(const std::string &hex, unsigned char *out, size_t size)
{
    size_t len = 0;
    return sodium_hex2bin(out, size, hex.c_str(), hex.size(), nullptr, &len, nullptr) == 0 &&
           len == size;
}

std::string toHex(const unsigned char *data, size_t size)
{
    std::string s(size * 2 + 1, '\0');
    sodium_bin2hex(s.data(), s.size(), data, size);
    s.pop_back();
    return s;
}

bool loadSecret(const std::string &keyFile, unsigned char *pk, unsigned char *sk)
{
    std::vector<unsigned char> raw;
    if (!readFile(keyFile, raw))
        return false;
    std::string hex(raw.begin(), raw.end());
    hex = trim(hex);
    unsigned char seed[crypto_sign_SEEDBYTES];
    if (!fromHex(hex, seed, sizeof seed))
        return false;
    crypto_sign_seed_keypair(pk, sk, seed);
    sodium_memzero(seed, sizeof seed);
    return true;
}

int usage()
{
    std::cerr << "usage: vemlo-devsign keygen KEYFILE PUBFILE\n"
                 "       vemlo-devsign sign KEYFILE FILE [SIGFILE]\n"
                 "       vemlo-devsign verify PUBHEX FILE [SIGFILE]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (sodium_init() < 0) {
        std::cerr << "vemlo-devsign: libsodium not usable\n";
        return 1;
    }
    if (argc < 2)
        return usage();
    const std::string cmd = argv[1];
    if (cmd == "keygen" && argc == 4) {
        unsigned char seed[crypto_sign_SEEDBYTES], pk[crypto_sign_PUBLICKEYBYTES],
            sk[crypto_sign_SECRETKEYBYTES];
        randombytes_buf(seed, sizeof seed);
        crypto_sign_seed_keypair(pk, sk, seed);
        const std::string seedHex = toHex(seed, sizeof seed) + "\n";
        const std::string pubHex = toHex(pk, sizeof pk) + "\n";
        sodium_memzero(seed, sizeof seed);
        sodium_memzero(sk, sizeof sk);
        if (!writeFile(argv[2], seedHex.data(), seedHex.size(), 0600) ||
            !writeFile(argv[3], pubHex.data(), pubHex.size(), 0644)) {
            std::cerr << "vemlo-devsign: cannot write the key files\n";
            return 1;
        }
        return 0;
    }
    if (cmd == "sign" && (argc == 4 || argc == 5)) {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        if (!loadSecret(argv[2], pk, sk)) {
            std::cerr << "vemlo-devsign: cannot read key " << argv[2] << "\n";
            return 1;
        }
        std::vector<unsigned char> data;
        if (!readFile(argv[3], data)) {
            std::cerr << "vemlo-devsign: cannot read " << argv[3] << "\n";
            return 1;
        }
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, data.data(), data.size(), sk);
        sodium_memzero(sk, sizeof sk);
        const std::string out = argc == 5 ? argv[4] : std::string(argv[3]) + ".sig";
        if (!writeFile(out, sig, sizeof sig, 0644)) {
            std::cerr << "vemlo-devsign: cannot write " << out << "\n";
            return 1;
        }
        return 0;
    }
    if (cmd == "verify" && (argc == 4 || argc == 5)) {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        std::vector<unsigned char> data, sig;
        const std::string sigFile = argc == 5 ? argv[4] : std::string(argv[3]) + ".sig";
        if (!fromHex(trim(argv[2]), pk, sizeof pk) || !readFile(argv[3], data) ||
            !readFile(sigFile, sig) || sig.size() != crypto_sign_BYTES)
            return 1;
        return crypto_sign_verify_detached(sig.data(), data.data(), data.size(), pk) == 0 ? 0 : 1;
    }
    return usage();
}
