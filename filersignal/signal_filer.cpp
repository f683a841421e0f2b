#include "filersignal.h"

#include "platform/program/dos.h"
#include "platform/realmem/realmem.h"

namespace {

// CR LF, "バージョン１．１５以降のKorvaneⅡは起動していません" in Shift-JIS
// (Ⅱ is the PC-9801's 0x87 0x55), CR LF, and the dollar sign that ends it.
constexpr char NOT_RESIDENT_MESSAGE[] = "\r\n"
                                        "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93" // バージョン
                                        "\x82\x50\x81\x44\x82\x50\x82\x54"         // １．１５
                                        "\x88\xc8\x8d\x7e\x82\xcc"                 // 以降の
                                        "Korvane\x87\x55"                          // KorvaneⅡ
                                        "\x82\xcd\x8b\x4e\x93\xae\x82\xb5\x82\xc4" // は起動して
                                        "\x82\xa2\x82\xdc\x82\xb9\x82\xf1"         // いません
                                        "\r\n$";

bool read_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t* value) {
    std::uint8_t low, high;
    if (!real_read_byte(segment, offset, &low) ||
        !real_read_byte(segment, static_cast<std::uint16_t>(offset + 1), &high))
        return false;
    *value = static_cast<std::uint16_t>(low | high << 8);
    return true;
}

std::uint16_t signature_word(int first) {
    return static_cast<std::uint16_t>(FILER_SIGNATURE[first] | FILER_SIGNATURE[first + 1] << 8);
}

// Compares the five bytes below the entry: two, two, then one; the first
// difference (or a byte the memory does not hold) ends it.
bool signature_precedes(std::uint16_t segment, std::uint16_t entry) {
    std::uint16_t word;
    std::uint8_t byte;
    if (!read_word(segment, static_cast<std::uint16_t>(entry - 5), &word) ||
        word != signature_word(0))
        return false;
    if (!read_word(segment, static_cast<std::uint16_t>(entry - 3), &word) ||
        word != signature_word(2))
        return false;
    return real_read_byte(segment, static_cast<std::uint16_t>(entry - 1), &byte) &&
           byte == FILER_SIGNATURE[4];
}

bool byte_present(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t byte;
    return real_read_byte(segment, offset, &byte);
}

} // namespace

int signal_filer() {
    std::uint16_t entry = 0, segment = 0;
    bool resident =
        read_word(0, FILER_VECTOR_ADDRESS, &entry) &&
        read_word(0, FILER_VECTOR_ADDRESS + 2, &segment) && signature_precedes(segment, entry) &&
        byte_present(segment, FILER_FLAG_A_OFFSET) && byte_present(segment, FILER_FLAG_B_OFFSET);
    if (!resident) {
        if (real_memory_failed())
            return FILER_MEMORY_FAILED;
        return dos_print_string(NOT_RESIDENT_MESSAGE);
    }
    // Both bytes are known to exist and be writable, their pages held by the
    // memory's file, before either changes.
    if (!real_memory_writable() || !real_byte_writable(segment, FILER_FLAG_A_OFFSET) ||
        !real_byte_writable(segment, FILER_FLAG_B_OFFSET))
        return FILER_MEMORY_FAILED;
    if (!real_or_byte(segment, FILER_FLAG_A_OFFSET, FILER_FLAG_A_MASK) ||
        !real_or_byte(segment, FILER_FLAG_B_OFFSET, FILER_FLAG_B_MASK))
        return FILER_MEMORY_FAILED;
    return FILER_SIGNALLED;
}
