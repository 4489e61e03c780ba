// Array: the console's list of strings with index access. An index past the end reads the last
// element; an empty array reads as an empty string.
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <string>

class Array {
public:
    Array() = default;
    Array(std::initializer_list<std::string> items) : mItems(items) {}

    void Add(const std::string& s) { mItems.push_back(s); }
    void Clear() { mItems.clear(); }
    size_t Size() const { return mItems.size(); }
    bool Empty() const { return mItems.empty(); }

    const std::string& operator[](size_t i) const {
        static const std::string kEmpty;
        if (mItems.empty()) return kEmpty;
        if (i >= mItems.size()) return mItems.back();
        auto it = mItems.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(i));
        return *it;
    }

    std::list<std::string>::const_iterator begin() const { return mItems.begin(); }
    std::list<std::string>::const_iterator end() const { return mItems.end(); }
    bool operator==(const Array& o) const { return mItems == o.mItems; }

private:
    std::list<std::string> mItems;
};
