/*
 * Implements memory, string, print and scan functions that take the destination's size and refuse
 * to write past it. The memory and string functions check the destination first, then their other
 * arguments, and answer an error code. Once the destination is known to be usable, their failures
 * also overwrite it or make it an empty string, so a caller that ignores the code does not read
 * stale data. strcpy_s works through strncpy_s, and snprintf_s and sprintf_s through vsnprintf_s.
 * The print functions answer a length or -1, and sscanf_s answers the number of fields stored or
 * -1.
 */
#include <qv_strictc.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Tests half-open ranges, so neighbours do not count: 100..110 and 110..120 give false. Integers
// are used because ordering pointers into unrelated objects is unspecified.
bool overlaps(const void* a, size_t alen, const void* b, size_t blen) {
    auto pa = reinterpret_cast<uintptr_t>(a);
    auto pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + blen && pb < pa + alen;
}

// Checks shared by the copies: EOK to go on, else the failure (destination cleared where the
// convention says so).
errno_t checkCopy(void* dest, size_t destMax, const void* src, size_t count) {
    // Nothing is cleared here, since without a valid pointer and size there is no known range to
    // write.
    if (dest == nullptr || destMax == 0 || destMax > QV_STRICTC_MEM_MAX_LEN) {
        return QV_STRICTC_EINVAL;
    }
    // Tested before count, so a null source fails even when zero bytes are asked for.
    if (src == nullptr) {
        memset(dest, 0, destMax);
        return QV_STRICTC_EINVAL_AND_RESET;
    }
    if (count > destMax) {
        memset(dest, 0, destMax);
        return QV_STRICTC_ERANGE_AND_RESET;
    }
    return EOK;
}

// The same for the string functions; EOK to go on.
errno_t checkString(char* dest, size_t destMax, const char* src) {
    if (dest == nullptr || destMax == 0 || destMax > QV_STRICTC_STRING_MAX_LEN) {
        return QV_STRICTC_EINVAL;
    }
    if (src == nullptr) {
        // One terminator is enough to make the string empty; destMax is at least 1 by now.
        dest[0] = '\0';
        return QV_STRICTC_EINVAL_AND_RESET;
    }
    return EOK;
}

}  // namespace

extern "C" {

errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
    errno_t err = checkCopy(dest, destMax, src, count);
    if (err != EOK) return err;
    // Copying a buffer onto itself has to leave here, or the overlap test below would report it as
    // an error.
    if (count == 0 || dest == src) return EOK;
    if (overlaps(dest, count, src, count)) {
        // Clears all of destMax, which can also wipe source bytes lying inside the destination.
        memset(dest, 0, destMax);
        return QV_STRICTC_EOVERLAP_AND_RESET;
    }
    memcpy(dest, src, count);
    return EOK;
}

errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
    errno_t err = checkCopy(dest, destMax, src, count);
    if (err != EOK) return err;
    // Needs no overlap test, because memmove handles shared bytes.
    if (count != 0) memmove(dest, src, count);
    return EOK;
}

errno_t memset_s(void* dest, size_t destMax, int c, size_t count) {
    if (dest == nullptr || destMax == 0 || destMax > QV_STRICTC_MEM_MAX_LEN) {
        return QV_STRICTC_EINVAL;
    }
    if (count > destMax) {
        // Unlike the copies, this failure fills the whole destination with c rather than zero, and
        // still reports the error.
        memset(dest, c, destMax);
        return QV_STRICTC_ERANGE_AND_RESET;
    }
    memset(dest, c, count);
    return EOK;
}

errno_t strncpy_s(char* dest, size_t destMax, const char* src, size_t count) {
    errno_t err = checkString(dest, destMax, src);
    if (err != EOK) return err;
    // Reads at most count characters, so src needs no terminator within them. With destMax 4 and
    // "abcd", count 3 fits with its terminator, while count 4 gives len 4 and fails.
    size_t len = strnlen(src, count);  // copying fewer characters than the source has is fine
    if (len >= destMax) {
        dest[0] = '\0';
        return QV_STRICTC_ERANGE_AND_RESET;
    }
    // The terminator is included in both ranges. Passing the same pointer twice is an overlap
    // here, unlike in memcpy_s.
    if (overlaps(dest, len + 1, src, len + 1)) {
        dest[0] = '\0';
        return QV_STRICTC_EOVERLAP_AND_RESET;
    }
    memcpy(dest, src, len);
    dest[len] = '\0';
    return EOK;
}

errno_t strcpy_s(char* dest, size_t destMax, const char* src) {
    // A whole string is a copy limited by the destination alone.
    return strncpy_s(dest, destMax, src, destMax);
}

errno_t strcat_s(char* dest, size_t destMax, const char* src) {
    errno_t err = checkString(dest, destMax, src);
    if (err != EOK) return err;
    size_t have = strnlen(dest, destMax);
    if (have == destMax) {  // destination not terminated within its size
        dest[0] = '\0';
        return QV_STRICTC_EINVAL_AND_RESET;
    }
    size_t add = strlen(src);
    // Equality fails too, as the terminator needs a place: with destMax 8 and 3 characters
    // present, 4 more fit and 5 do not.
    if (have + add >= destMax) {
        dest[0] = '\0';
        return QV_STRICTC_ERANGE_AND_RESET;
    }
    // No overlap is reported here; memmove keeps the copy right even when src lies inside dest,
    // and add + 1 brings the terminator along.
    memmove(dest + have, src, add + 1);
    return EOK;
}

int vsnprintf_s(char* dest, size_t destMax, size_t count, const char* format, va_list ap) {
    if (dest == nullptr || format == nullptr || destMax == 0 ||
        destMax > QV_STRICTC_STRING_MAX_LEN) {
        // Reached with a usable destination when only the format is null; the buffer is then
        // emptied, otherwise it is left alone.
        if (dest != nullptr && destMax != 0 && destMax <= QV_STRICTC_STRING_MAX_LEN) {
            dest[0] = '\0';
        }
        return -1;
    }
    // count decides what happens to a long result. With destMax 8 and count 4, "abcdef" leaves
    // "abcd" and answers -1. With count 8 the second path runs, where a result of 8 or more
    // characters empties the buffer instead.
    if (count < destMax) {
        // Writes at most `count` characters; a longer result is cut there and reported as -1.
        int n = vsnprintf(dest, count + 1, format, ap);
        if (n < 0) {
            dest[0] = '\0';
            return -1;
        }
        if (static_cast<size_t>(n) > count) return -1;
        return n;
    }
    int n = vsnprintf(dest, destMax, format, ap);
    if (n < 0 || static_cast<size_t>(n) >= destMax) {
        dest[0] = '\0';
        return -1;
    }
    return n;
}

int snprintf_s(char* dest, size_t destMax, size_t count, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf_s(dest, destMax, count, format, ap);
    va_end(ap);
    return n;
}

int sprintf_s(char* dest, size_t destMax, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // Passing destMax as count selects the path that empties the buffer on overflow, so sprintf_s
    // does not leave cut text.
    int n = vsnprintf_s(dest, destMax, destMax, format, ap);
    va_end(ap);
    return n;
}

// Walks the format itself because %s, %c and %[ take an extra unsigned int size after their
// pointer, which sscanf does not know. Each conversion is run alone through sscanf with %n
// appended to learn how far to advance. For "12 ab" with "%d %s", the first uses 2 characters, the
// blank is skipped, "ab" needs 3 bytes, and the answer is 2.
int sscanf_s(const char* buffer, const char* format, ...) {
    // Returns before va_start; later exits leave the loop by break so that va_end runs.
    if (buffer == nullptr || format == nullptr) return -1;
    va_list ap;
    va_start(ap, format);
    const char* in = buffer;
    const char* f = format;
    int assigned = 0;
    bool converted = false;
    while (*f != '\0') {
        // White space in the format matches any amount in the input, including none.
        if (isspace(static_cast<unsigned char>(*f))) {
            while (isspace(static_cast<unsigned char>(*in))) ++in;
            ++f;
            continue;
        }
        if (*f != '%') {
            if (*in != *f) break;
            ++in;
            ++f;
            continue;
        }
        if (f[1] == '%') {
            while (isspace(static_cast<unsigned char>(*in))) ++in;
            if (*in != '%') break;
            ++in;
            f += 2;
            continue;
        }
        // One conversion: copy its text and scan it alone.
        const char* start = f++;
        bool suppress = false;
        if (*f == '*') {
            suppress = true;
            ++f;
        }
        while (isdigit(static_cast<unsigned char>(*f))) ++f;
        std::string length;
        while (*f == 'h' || *f == 'l' || *f == 'j' || *f == 'z' || *f == 't' || *f == 'L' ||
               *f == 'q') {
            length += *f++;
        }
        char conv = *f;
        if (conv == '\0') break;
        std::string convText(start, f + 1 - start);
        // The set ends at the next ']', except that one directly after '[' or '[^' is a member, so
        // both are stepped over before the search.
        if (conv == '[') {
            ++f;
            if (*f == '^') ++f;
            if (*f == ']') ++f;
            while (*f != '\0' && *f != ']') ++f;
            if (*f == '\0') break;
            convText.assign(start, f + 1 - start);
        }
        ++f;
        // As in sscanf, these three do not skip leading white space; the others do.
        if (conv != 'c' && conv != '[' && conv != 'n') {
            while (isspace(static_cast<unsigned char>(*in))) ++in;
        }
        // Input that ends before the first match answers -1. A suppressed match counts as one, so
        // "%*d %d" on "5" answers 0.
        if (*in == '\0' && conv != 'n') {
            if (!converted) assigned = -1;
            break;
        }
        int used = 0;
        int got = 0;
        if (suppress) {
            // A suppressed conversion adds nothing to sscanf's result, so success is read from
            // used, which stays 0 if %n was not reached.
            std::string mini = convText + "%n";
            got = sscanf(in, mini.c_str(), &used);
            if (used == 0) break;
        } else if (conv == 's' || conv == 'c' || conv == '[') {
            char* dst = va_arg(ap, char*);
            unsigned int size = va_arg(ap, unsigned int);
            if (dst == nullptr || size == 0) break;
            // Scan into scratch space first; a field longer than the destination fails.
            std::string body = convText.substr(1);
            size_t digits = 0;
            while (digits < body.size() && isdigit(static_cast<unsigned char>(body[digits]))) {
                ++digits;
            }
            // The width is taken out of the text so that it can be put back explicitly; %c without
            // one reads a single character.
            unsigned long width = digits ? std::stoul(body.substr(0, digits)) : 0;
            if (conv == 'c' && width == 0) width = 1;
            // A field cannot be longer than the remaining input, so this holds it with its
            // terminator whatever the caller's size is.
            std::string scratch(strlen(in) + 2, '\0');
            std::string mini = "%" + (width ? std::to_string(width) : std::string()) +
                               body.substr(digits) + "%n";
            got = sscanf(in, mini.c_str(), scratch.data(), &used);
            if (got != 1) break;
            // %c stores no terminator, so it needs exactly its width; "abc" read by %s needs 4
            // bytes.
            size_t len = (conv == 'c') ? width : strlen(scratch.c_str());
            size_t need = (conv == 'c') ? len : len + 1;
            // Too long a field empties the destination and ends the scan; fields stored earlier
            // stay counted.
            if (need > size) {
                dst[0] = '\0';
                break;
            }
            memcpy(dst, scratch.data(), len);
            if (conv != 'c') dst[len] = '\0';
            ++assigned;
        } else if (conv == 'n') {
            // The offset is measured from the start of the whole buffer, which a scan of the rest
            // could not give. It consumes no input and changes neither assigned nor converted.
            int* dst = va_arg(ap, int*);
            *dst = static_cast<int>(in - buffer);
            continue;
        } else {
            // The pointer's real type is given by the conversion text, length modifier included,
            // which sscanf uses to store the value.
            void* dst = va_arg(ap, void*);
            std::string mini = convText + "%n";
            got = sscanf(in, mini.c_str(), dst, &used);
            if (got != 1) break;
            ++assigned;
        }
        // Reached only after a match, stored or suppressed; failed ones have left the loop.
        converted = true;
        in += used;
    }
    va_end(ap);
    return assigned;
}

}  // extern "C"
