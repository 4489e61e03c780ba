// Transport status of a HIDL call and the Return wrapper around a call's result.
#pragma once

#include <hidl/HidlInternal.h>
#include <utils/Errors.h>
#include <utils/StrongPointer.h>

#include <ostream>
#include <string>
#include <type_traits>

namespace android {
namespace hardware {

class Status final {
public:
    // Zero means success and all the other codes are negative.
    enum Exception {
        EX_NONE = 0,
        EX_SECURITY = -1,
        EX_BAD_PARCELABLE = -2,
        EX_ILLEGAL_ARGUMENT = -3,
        EX_NULL_POINTER = -4,
        EX_ILLEGAL_STATE = -5,
        EX_NETWORK_MAIN_THREAD = -6,
        EX_UNSUPPORTED_OPERATION = -7,
        EX_HAS_REPLY_HEADER = -128,
        EX_TRANSACTION_FAILED = -129,
    };

    static Status ok();
    static Status fromExceptionCode(int32_t exceptionCode);
    static Status fromExceptionCode(int32_t exceptionCode, const char* message);
    // EX_TRANSACTION_FAILED carrying the transport error (OK gives ok()).
    static Status fromStatusT(status_t status);

    Status() = default;
    ~Status() = default;
    Status(const Status& status) = default;
    Status(Status&& status) = default;
    Status& operator=(const Status& status) = default;

    void setException(int32_t ex, const char* message);
    void setFromStatusT(status_t status);

    int32_t exceptionCode() const { return mException; }
    const char* exceptionMessage() const { return mMessage.c_str(); }
    // Any other exception gives OK here, so OK does not mean that the call succeeded. Use isOk()
    // for that.
    status_t transactionError() const {
        return mException == EX_TRANSACTION_FAILED ? mErrorCode : OK;
    }

    bool isOk() const { return mException == EX_NONE; }

    std::string description() const;

private:
    Status(int32_t exceptionCode, int32_t errorCode);
    Status(int32_t exceptionCode, int32_t errorCode, const char* message);

    // A default-constructed Status is therefore a success with an empty message.
    int32_t mException = EX_NONE;
    int32_t mErrorCode = 0;
    std::string mMessage;
};

std::ostream& operator<<(std::ostream& stream, const Status& s);

template <typename T>
class Return;

namespace details {

// The status part of a Return: a failed one must be looked at before it is dropped.
class return_status {
private:
    Status mStatus{};
    // Mutable, because the const query isOk() has to record that the caller looked at the result.
    mutable bool mCheckedStatus = false;

    template <typename T, typename U>
    friend Return<U> StatusOf(const Return<T>& other);

protected:
    void onValueRetrieval() const;

public:
    void assertOk() const;
    return_status() {}
    return_status(const Status& s) : mStatus(s) {}  // NOLINT

    // Not copyable, so a result has one holder and one mark of having been looked at. It can only
    // be moved.
    return_status(const return_status&) = delete;
    return_status& operator=(const return_status&) = delete;

    // The members first take their defaults, an OK status that is not yet checked, so the move
    // assignment starts from a valid object.
    return_status(return_status&& other) noexcept { *this = std::move(other); }
    return_status& operator=(return_status&& other) noexcept;

    ~return_status();

    // Reads the status without marking it as looked at, so a failure still has to be checked with
    // isOk().
    bool isOkUnchecked() const { return mStatus.isOk(); }

    bool isOk() const {
        mCheckedStatus = true;
        return mStatus.isOk();
    }

    // A dead peer counts as looked at: only other unchecked failures stay fatal.
    bool isDeadObject() const {
        bool dead = mStatus.transactionError() == DEAD_OBJECT;
        if (dead) mCheckedStatus = true;
        return dead;
    }

    std::string description() const { return mStatus.description(); }
};

}  // namespace details

template <typename T>
class Return : public details::return_status {
private:
    T mVal{};

public:
    // Both constructors are implicit, so a method can simply return either its value or a Status.
    Return(T v) : details::return_status(), mVal{v} {}  // NOLINT
    // The value stays value-initialised, for example 0 or false, and should not be relied on.
    Return(Status s) : details::return_status(s) {}     // NOLINT

    Return(Return&& other) = default;
    Return& operator=(Return&&) = default;
    ~Return() = default;

    // Lets a Return<T> be used as a T. The retrieval hook runs before the value is handed out, so
    // check isOk() first, as castInterface does.
    operator T() const {  // NOLINT
        onValueRetrieval();
        return mVal;
    }

    // Goes through isOk(), so it also counts as checking: a failure yields the fallback and can
    // then be dropped.
    T withDefault(T t) { return isOk() ? mVal : t; }
};

// Strong pointers get their own version so that a method can return a raw pointer, or a pointer to
// a derived type, directly. Two implicit conversions in a row would not be allowed otherwise.
template <typename T>
class Return<sp<T>> : public details::return_status {
private:
    sp<T> mVal{};

public:
    Return(sp<T> v) : details::return_status(), mVal{v} {}  // NOLINT
    Return(T* v) : details::return_status(), mVal{v} {}     // NOLINT
    template <typename U>
    Return(sp<U> v) : details::return_status(), mVal{v} {}  // NOLINT
    template <typename U>
    Return(U* v) : details::return_status(), mVal{v} {}  // NOLINT
    Return(Status s) : details::return_status(s) {}      // NOLINT

    Return(Return&& other) = default;
    Return& operator=(Return&&) = default;
    ~Return() = default;

    operator sp<T>() const {  // NOLINT
        onValueRetrieval();
        return mVal;
    }

    sp<T> withDefault(sp<T> t) { return isOk() ? mVal : t; }
};

template <>
class Return<void> : public details::return_status {
public:
    // A call without a result succeeds by default, which is what Void() returns.
    Return() : details::return_status() {}
    Return(const Status& s) : details::return_status(s) {}  // NOLINT

    Return(Return&&) = default;
    Return& operator=(Return&&) = default;
    ~Return() = default;
};

static inline Return<void> Void() {
    return Return<void>();
}

namespace details {
// Carries a failed status over into a Return of another type.
template <typename T, typename U>
Return<U> StatusOf(const Return<T>& other) {
    // Copies the private status as a friend and does not mark the source as looked at. Callers
    // check the source first, as castInterface does. The new Return starts unchecked, so its
    // receiver must check it again.
    return Return<U>(other.mStatus);
}
}  // namespace details

}  // namespace hardware
}  // namespace android
