/*
 * Reads a host frame with nlohmann's SAX interface, so no document tree is ever built. Reader
 * tracks only the nesting depth and the last key seen directly under the root. It copies a string
 * value into the HostFrame only when that value sits at depth one. A non-string value at depth one
 * clears its field, and nested containers are walked but never stored. A root that is not an
 * object stops the parse, and readHostFrame keeps the frame only when parsing succeeded on an
 * object root.
 */
#include "server/hostframe.h"

#include <nlohmann/json.hpp>

namespace tessarine {

namespace {

using json = nlohmann::json;

class Reader
{
public:
    HostFrame frame;
    // Set when the root's start_object is seen; readHostFrame checks it as well as the parse
    // result.
    bool isObject = false;

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(json::number_integer_t) { return scalar(); }
    bool number_unsigned(json::number_unsigned_t) { return scalar(); }
    bool number_float(json::number_float_t, const json::string_t &) { return scalar(); }
    bool binary(json::binary_t &) { return scalar(); }
    bool string(json::string_t &value)
    {
        if (m_depth == 0)
            return false;
        if (m_depth == 1)
            set(&value);
        return true;
    }
    // At depth one a nested object is the value of the current key, so that field is cleared; its
    // own keys and values are then skipped by depth.
    bool start_object(std::size_t)
    {
        if (m_depth == 0)
            isObject = true;
        else if (m_depth == 1)
            set(nullptr);
        ++m_depth;
        return true;
    }
    bool end_object()
    {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t)
    {
        if (m_depth == 0)
            return false;
        if (m_depth == 1)
            set(nullptr);
        ++m_depth;
        return true;
    }
    bool end_array()
    {
        --m_depth;
        return true;
    }
    // Only root keys are remembered, so keys inside nested values never change which field the
    // next depth-one value goes to.
    bool key(json::string_t &name)
    {
        if (m_depth == 1)
            m_key = std::move(name);
        return true;
    }
    // Returning false makes sax_parse stop and report failure.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        return false;
    }

private:
    bool scalar()
    {
        if (m_depth == 0)
            return false;
        if (m_depth == 1)
            set(nullptr);
        return true;
    }

    // The last occurrence of a key wins, as in the JSON readers on the other side.
    void set(json::string_t *value)
    {
        // Keys other than these four are ignored. "t" is not optional, so a non-text value leaves
        // it as an empty string. Example: {"t":"to","cid":5,"t":"all"} ends with t "all" and no
        // cid.
        if (m_key == "t")
            frame.t = value ? std::move(*value) : std::string();
        else if (m_key == "cid")
            assign(frame.cid, value);
        else if (m_key == "data")
            assign(frame.data, value);
        else if (m_key == "except")
            assign(frame.except, value);
    }
    static void assign(std::optional<std::string> &field, json::string_t *value)
    {
        if (value)
            field = std::move(*value);
        else
            field.reset();
    }

    int m_depth = 0;
    std::string m_key;
};

} // namespace

std::optional<HostFrame> readHostFrame(const QByteArray &utf8)
{
    Reader reader;
    // The final true is strict mode, so anything after the object, such as a second value, makes
    // the parse fail.
    const bool ok = json::sax_parse(utf8.cbegin(), utf8.cend(), &reader,
                                    nlohmann::detail::input_format_t::json, true);
    if (!ok || !reader.isObject)
        return std::nullopt;
    return std::move(reader.frame);
}

} // namespace tessarine
