// The building blocks of the .vdbox format: key derivation, AES-GCM, the
// header and entry names.
#include "archive/crypto.h"
#include "archive/header.h"
#include "archive/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendelo::archive;

namespace {

// Two digits make one byte, high digit first. A leftover odd digit is dropped ("abc" gives the one
// byte 0xab), and a pair that does not start with a hex digit makes std::stoi throw.
std::vector<std::uint8_t> from_hex(std::string_view hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Writes lower-case digits, so expected strings compared with the result must be lower case too:
// 0x5e becomes "5e" through 0x5e >> 4 = 5 and 0x5e & 15 = 14.
std::string to_hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Key key_from_hex(std::string_view hex)
{
    Key key;
    auto bytes = from_hex(hex);
    // The copy has no bound of its own: `hex` must not decode to more bytes than the key holds.
    // The vectors below pass 64 digits, which are 32 bytes.
    std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
    return key;
}

} // namespace

TEST(KeyDerivation, MatchesAnIndependentArgon2idComputation)
{
    // Argon2id v0x13, t=2, m=19456 KiB, p=1, 32 bytes, from a separate implementation.
    std::string salt_text = "0123456789abcdef";
    std::array<std::uint8_t, salt_size> salt {};
    // The salt is the 16 ASCII characters themselves, not the 8 bytes they would be if read as
    // hex.
    std::copy(salt_text.begin(), salt_text.end(), salt.begin());
    auto key = derive_key("correct horse", salt);
    ASSERT_TRUE(key.ok()) << key.error().message();
    // The header has no room for the derivation's costs, so this value pins them: another memory
    // size or pass count would give other keys, and archives already written would no longer open.
    EXPECT_EQ(to_hex(key->bytes), "ae4d8c8b713876044c8347c76986a9b5655944aaacfffe9bea4dff9e7b6a1899");

    // The password's bytes are used as they are: one more byte, another key.
    auto other = derive_key("correct horse ", salt);
    ASSERT_TRUE(other.ok());
    EXPECT_NE(to_hex(other->bytes), to_hex(key->bytes));
}

TEST(Gcm, StreamedInPiecesAndInPlaceMatchesTheStandardVectors)
{
    struct Case {
        const char* key;
        const char* nonce;
        const char* plaintext;
        const char* ciphertext;
        const char* tag;
    };
    const Case cases[] = {
        { "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
            "530f8afbc74536b9a963b4f1c4cb738b" },
        { "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
            "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919" },
        { "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
            "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
            "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
            "b094dac5d93471bdec1a502270e3cc6c" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plaintext);
        Key key = key_from_hex(c.key);
        auto nonce_bytes = from_hex(c.nonce);
        std::array<std::uint8_t, nonce_size> nonce {};
        std::copy(nonce_bytes.begin(), nonce_bytes.end(), nonce.begin());

        auto data = from_hex(c.plaintext);
        auto gcm = Gcm::start(Gcm::Direction::Encrypt, key, nonce);
        ASSERT_TRUE(gcm.ok());
        // Uneven pieces, encrypted where they lie.
        for (std::size_t at = 0, piece = 1; at < data.size(); at += piece, piece += 6) {
            // Pieces grow by 6, so the 64-byte vector is cut into 1, 7, 13, 19 and 24 bytes, the
            // last one clipped from 25. The cuts fall inside 16-byte blocks, which makes the
            // cipher carry its state over between updates. An empty plaintext skips the loop and
            // still gets a tag.
            std::span<std::uint8_t> part(data.data() + at, std::min(piece, data.size() - at));
            ASSERT_TRUE(gcm->update(part, part).ok());
        }
        auto tag = gcm->finish_encrypt();
        ASSERT_TRUE(tag.ok());
        EXPECT_EQ(to_hex(data), c.ciphertext);
        EXPECT_EQ(to_hex(*tag), c.tag);

        // Returns whether the tag was accepted. The update has to succeed even for a wrong tag,
        // since GCM can judge it only at the end; the plaintext is compared just when the tag
        // held.
        auto open = [&](Tag check) {
            auto bytes = from_hex(c.ciphertext);
            auto decrypt = Gcm::start(Gcm::Direction::Decrypt, key, nonce);
            EXPECT_TRUE(decrypt.ok());
            EXPECT_TRUE(decrypt->update(bytes, bytes).ok());
            bool ok = decrypt->finish_decrypt(check).ok();
            if (ok) {
                EXPECT_EQ(to_hex(bytes), c.plaintext);
            }
            return ok;
        };
        EXPECT_TRUE(open(*tag));
        Tag altered = *tag;
        // One flipped bit in the last of the 16 bytes: a check that compared a shorter part of the
        // tag would let it pass.
        altered[15] ^= 1;
        EXPECT_FALSE(open(altered));
    }
}

TEST(Header, EncodesTheFixedLayout)
{
    Header header;
    // Salt and nonce get separate runs of values, A0 to AF and C0 to CB, so swapped, shifted or
    // reversed fields show in the hex below.
    for (std::size_t i = 0; i < salt_size; ++i)
        header.salt[i] = static_cast<std::uint8_t>(0xA0 + i);
    for (std::size_t i = 0; i < nonce_size; ++i)
        header.nonce[i] = static_cast<std::uint8_t>(0xC0 + i);
    auto bytes = encode_header(header);
    // 35 bytes: six of magic, the version byte 01, 16 of salt and 12 of nonce.
    EXPECT_EQ(to_hex(bytes), "5644424f583101"
                             "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
                             "c0c1c2c3c4c5c6c7c8c9cacb");
    auto back = decode_header(bytes);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->salt, header.salt);
    EXPECT_EQ(back->nonce, header.nonce);
}

TEST(Header, RefusesShortForeignAndNewerFiles)
{
    auto valid = encode_header(Header {});
    // Starts from a new copy of the valid header for each case, so a case differs from it by its
    // own change alone.
    auto variant = [&](auto change) {
        std::vector<std::uint8_t> bytes(valid.begin(), valid.end());
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    // The last case fixes the order of the checks: at 20 bytes with version 2 the length decides,
    // not the version. Byte 5 still belongs to the magic, byte 6 is the version, and the message
    // gives it as an unsigned number, 255 and not -1.
    const Case cases[] = {
        { "34 bytes", variant([](auto& b) { b.pop_back(); }), "not a valid .vdbox file" },
        { "empty", {}, "not a valid .vdbox file" },
        { "sixth byte not 1", variant([](auto& b) { b[5] = '2'; }), "not a valid .vdbox file" },
        { "lower-case magic", variant([](auto& b) { b[0] = 'v'; }), "not a valid .vdbox file" },
        { "version 2", variant([](auto& b) { b[6] = 2; }), "unsupported .vdbox version: 2" },
        { "version 0", variant([](auto& b) { b[6] = 0; }), "unsupported .vdbox version: 0" },
        { "version 255", variant([](auto& b) { b[6] = 255; }), "unsupported .vdbox version: 255" },
        { "short and version 2", variant([](auto& b) { b[6] = 2, b.resize(20); }), "not a valid .vdbox file" },
    };
    for (const auto& c : cases) {
        auto decoded = decode_header(c.bytes);
        ASSERT_FALSE(decoded.ok()) << c.what;
        EXPECT_EQ(decoded.error().message(), c.error) << c.what;
    }
}

TEST(Names, InvalidUtf8BecomesOneReplacementPerMaximalBadSequence)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    // A sequence ends where no valid character could continue it. E2 82 is a proper start, so it
    // becomes one replacement; ED may not be followed by A0, so ED, A0 and 80 count one by one.
    // Some literals are split because a hex escape would take a following "b" as one more digit.
    const Case cases[] = {
        { "plain.txt", "plain.txt" },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE" },
        { "a\xFF"
          "b",
            "a" + fffd + "b" },
        { "a\xC3", "a" + fffd }, // cut two-byte form
        { "\xE2\x82"
          "x",
            fffd + "x" },                                  // cut three-byte form: one unit
        { "\xED\xA0\x80", fffd + fffd + fffd },            // a surrogate
        { "\xC0\xAF", fffd + fffd },                       // overlong "/"
        { "\xE0\x80\xAF", fffd + fffd + fffd },            // overlong three-byte form
        { "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd }, // above U+10FFFF
        { "\xF0\x9F\x8E", fffd },                          // cut four-byte form
        { "\x80\x80", fffd + fffd },                       // stray continuations
    };
    for (const auto& c : cases)
        EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

TEST(Names, SourceEntryNameIsTheLastComponent)
{
    struct Case {
        const char* source;
        std::optional<std::string> name;
    };
    // Trailing slashes and a trailing "." are dropped before the last component is taken. A final
    // ".." is not resolved to the parent's name but yields no name, and so does a bare drive such
    // as "C:", although Linux would allow it as a file name.
    const Case cases[] = {
        { "/home/u/data", "data" },
        { "/home/u/data/", "data" },
        { "/home/u/data/.", "data" },
        { "/home/u/data//", "data" },
        { "notes.txt", "notes.txt" },
        { "/a/../b", "b" },
        { "/home/u/x/..", std::nullopt },
        { "..", std::nullopt },
        { "/", std::nullopt },
        { ".", std::nullopt },
        { "", std::nullopt },
        { "C:\\", std::nullopt },
        { "C:", std::nullopt },
        { "c:/", std::nullopt },
        { "/srv/bad\xFFname", "bad\xEF\xBF\xBDname" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(source_entry_name(c.source), c.name) << c.source;
}
