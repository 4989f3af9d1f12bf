// The XML reader: elements, attributes, character and the five predefined
// entity references, comments, CDATA sections; processing instructions and
// a document type without declarations are skipped.  Namespaces are
// resolved by prefix: elements of a foreign namespace are dropped with
// their content, attributes of a foreign namespace too (xlink:href is kept
// as href).  Every loop is bounded by the input's end.
#include "svg-private.h"

#include <deque>
#include <string.h>

namespace zsvg {
namespace {

constexpr std::string_view kSvgNs = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNs = "http://www.w3.org/1999/xlink";

struct NameTag {
    std::string_view name;
    int32_t tag;
};
// Sorted by name for the binary search.
constexpr NameTag kTags[] = {
    {"a", tag_a},
    {"altGlyphDef", tag_text},
    {"animate", tag_animation},
    {"animateColor", tag_animation},
    {"animateMotion", tag_animation},
    {"animateTransform", tag_animation},
    {"circle", tag_circle},
    {"clipPath", tag_clip},
    {"color-profile", tag_none},
    {"cursor", tag_none},
    {"defs", tag_defs},
    {"desc", tag_none},
    {"discard", tag_animation},
    {"ellipse", tag_ellipse},
    {"filter", tag_filter},
    {"font", tag_text},
    {"font-face", tag_text},
    {"foreignObject", tag_foreign},
    {"g", tag_g},
    {"image", tag_image},
    {"line", tag_line},
    {"linearGradient", tag_linear},
    {"marker", tag_marker},
    {"mask", tag_mask},
    {"metadata", tag_none},
    {"path", tag_path},
    {"pattern", tag_pattern},
    {"polygon", tag_polygon},
    {"polyline", tag_polyline},
    {"radialGradient", tag_radial},
    {"rect", tag_rect},
    {"script", tag_script},
    {"set", tag_animation},
    {"stop", tag_stop},
    {"style", tag_style},
    {"svg", tag_svg},
    {"switch", tag_switch},
    {"symbol", tag_symbol},
    {"text", tag_text},
    {"title", tag_none},
    {"use", tag_use},
    {"view", tag_none},
};

constexpr bool sorted()
{
    for (size_t i = 1; i < sizeof(kTags) / sizeof(kTags[0]); ++i)
        if (!(kTags[i - 1].name < kTags[i].name))
            return false;
    return true;
}
static_assert(sorted(), "the binary search needs the names sorted");

int32_t tag_of(std::string_view name)
{
    size_t lo = 0, hi = sizeof(kTags) / sizeof(kTags[0]);
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (kTags[mid].name < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < sizeof(kTags) / sizeof(kTags[0]) && kTags[lo].name == name)
        return kTags[lo].tag;
    // Filter primitives (feGaussianBlur, ...) belong to the skipped filters.
    if (name.size() > 2 && name[0] == 'f' && name[1] == 'e' && name[2] >= 'A' && name[2] <= 'Z')
        return tag_filter;
    return tag_unknown;
}

} // namespace

std::string_view tag_name(int32_t tag)
{
    if (tag == tag_unknown || tag == tag_none)
        return std::string_view();
    for (const NameTag& t : kTags)
        if (t.tag == tag)
            return t.name;
    return std::string_view();
}

namespace {

bool name_start(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80; }
bool name_char(unsigned char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A namespace declaration in scope: prefix (empty for the default) and URI.
struct Binding {
    std::string_view prefix, uri;
    int32_t depth;
};

struct Reader {
    zeltra_svg_t* doc;
    const char* p;
    const char* end;
    std::vector<Binding> bindings;
    // Open elements: raw qualified name and node (-1 when dropped).
    struct Open {
        std::string_view name;
        int32_t node;
        int32_t last_child;
    };
    std::vector<Open> open;
    // The attributes of the tag being read (kept between tags for their storage).
    struct RawAttr {
        std::string_view name;
        std::string value;
    };
    std::vector<RawAttr> raw;
    size_t raw_count = 0;
    bool root_seen = false;

    bool at(std::string_view s) const { return size_t(end - p) >= s.size() && memcmp(p, s.data(), s.size()) == 0; }
    void spaces()
    {
        while (p < end && is_space(*p))
            ++p;
    }
    std::string_view name()
    {
        const char* s = p;
        if (p < end && name_start(static_cast<unsigned char>(*p)))
            while (p < end && name_char(static_cast<unsigned char>(*p)))
                ++p;
        return std::string_view(s, size_t(p - s));
    }

    // Decodes a reference after '&' into out; false for an unknown one.
    bool reference(std::string& out)
    {
        const char* semi = static_cast<const char*>(memchr(p, ';', size_t(end - p) < 16 ? size_t(end - p) : 16));
        if (!semi)
            return false;
        std::string_view r(p, size_t(semi - p));
        p = semi + 1;
        if (r == "lt") out += '<';
        else if (r == "gt") out += '>';
        else if (r == "amp") out += '&';
        else if (r == "apos") out += '\'';
        else if (r == "quot") out += '"';
        else if (r.size() >= 2 && r[0] == '#') {
            uint32_t c = 0;
            const bool hex = r[1] == 'x';
            size_t i = hex ? 2 : 1;
            if (i >= r.size())
                return false;
            for (; i < r.size(); ++i) {
                const char ch = r[i];
                uint32_t d;
                if (ch >= '0' && ch <= '9') d = uint32_t(ch - '0');
                else if (hex && ch >= 'a' && ch <= 'f') d = uint32_t(ch - 'a' + 10);
                else if (hex && ch >= 'A' && ch <= 'F') d = uint32_t(ch - 'A' + 10);
                else return false;
                c = c * (hex ? 16 : 10) + d;
                if (c > 0x10FFFF)
                    return false;
            }
            if (c == 0 || (c >= 0xD800 && c <= 0xDFFF))
                return false;
            // UTF-8 encoding of the code point.
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        } else {
            return false;
        }
        return true;
    }

    std::string_view lookup(std::string_view prefix) const
    {
        for (size_t i = bindings.size(); i-- > 0;)
            if (bindings[i].prefix == prefix)
                return bindings[i].uri;
        if (prefix == "xlink")
            return kXlinkNs; // undeclared but unmistakable
        return prefix.empty() ? kSvgNs : std::string_view();
    }

    zeltra_svg_error_t text_until_tag(int32_t node)
    {
        const char* s = p;
        const char* lt = static_cast<const char*>(memchr(p, '<', size_t(end - p)));
        p = lt ? lt : end;
        if (node >= 0 && doc->nodes[size_t(node)].tag == tag_style) {
            std::string decoded;
            for (const char* q = s; q < p;) {
                if (*q == '&') {
                    const char* save = p;
                    p = q + 1;
                    if (!reference(decoded))
                        return zeltra_svg_error_syntax;
                    q = p;
                    p = save;
                } else {
                    decoded += *q++;
                }
            }
            append_text(node, decoded);
        }
        return zeltra_svg_error_none;
    }

    void append_text(int32_t node, std::string_view text)
    {
        Node& n = doc->nodes[size_t(node)];
        if (n.text_length == 0)
            n.text_offset = uint32_t(doc->strings.size());
        else if (n.text_offset + n.text_length != doc->strings.size()) {
            // An attribute value came between: move the text to the end.
            std::string old = doc->strings.substr(n.text_offset, n.text_length);
            n.text_offset = uint32_t(doc->strings.size());
            doc->strings += old;
        }
        doc->strings.append(text.data(), text.size());
        n.text_length += uint32_t(text.size());
    }

    zeltra_svg_error_t start_tag()
    {
        // p is past '<'.
        std::string_view qname = name();
        if (qname.empty())
            return zeltra_svg_error_syntax;
        raw_count = 0;
        bool empty = false;
        for (;;) {
            const char* before = p;
            spaces();
            if (p >= end)
                return zeltra_svg_error_syntax;
            if (*p == '/') {
                if (p + 1 >= end || p[1] != '>')
                    return zeltra_svg_error_syntax;
                p += 2;
                empty = true;
                break;
            }
            if (*p == '>') {
                ++p;
                break;
            }
            if (before == p)
                return zeltra_svg_error_syntax; // attributes need a space before them
            std::string_view an = name();
            if (an.empty())
                return zeltra_svg_error_syntax;
            spaces();
            if (p >= end || *p != '=')
                return zeltra_svg_error_syntax;
            ++p;
            spaces();
            if (p >= end || (*p != '"' && *p != '\''))
                return zeltra_svg_error_syntax;
            const char quote = *p++;
            if (raw_count == raw.size())
                raw.emplace_back();
            RawAttr& a = raw[raw_count++];
            a.name = an;
            a.value.clear();
            for (;;) {
                // A run of plain characters at once, then what ends it.
                const char* run = p;
                while (p < end && *p != quote && *p != '<' && *p != '&')
                    ++p;
                const size_t from = a.value.size();
                a.value.append(run, size_t(p - run));
                for (size_t i = from; i < a.value.size(); ++i)
                    if (is_space(a.value[i]))
                        a.value[i] = ' '; // attribute value normalisation
                if (p >= end || *p == '<')
                    return zeltra_svg_error_syntax;
                if (*p == quote) {
                    ++p;
                    break;
                }
                ++p; // '&'
                if (!reference(a.value))
                    return zeltra_svg_error_syntax;
            }
        }

        const int32_t depth = int32_t(open.size()) + 1;
        if (depth > kMaxDepth)
            return zeltra_svg_error_depth;
        // Namespace declarations first: they apply to this element's own name.
        for (size_t i = 0; i < raw_count; ++i) {
            const RawAttr& a = raw[i];
            if (a.name == "xmlns")
                bindings.push_back({std::string_view(), keep(a.value), depth});
            else if (a.name.substr(0, 6) == "xmlns:")
                bindings.push_back({a.name.substr(6), keep(a.value), depth});
        }
        std::string_view prefix, local = qname;
        const size_t colon = qname.find(':');
        if (colon != std::string_view::npos) {
            prefix = qname.substr(0, colon);
            local = qname.substr(colon + 1);
        }
        int32_t node = -1;
        const bool parent_dropped = !open.empty() && open.back().node < 0;
        if (!parent_dropped && lookup(prefix) == kSvgNs) {
            if (int32_t(doc->nodes.size()) >= kMaxElements)
                return zeltra_svg_error_elements;
            node = int32_t(doc->nodes.size());
            doc->nodes.emplace_back();
            Node& n = doc->nodes.back();
            n.tag = tag_of(local);
            n.parent = open.empty() ? -1 : open.back().node;
            n.attr_begin = uint32_t(doc->attrs.size());
            for (size_t i = 0; i < raw_count; ++i) {
                const RawAttr& a = raw[i];
                std::string_view an = a.name, ap;
                const size_t c = an.find(':');
                if (c != std::string_view::npos) {
                    ap = an.substr(0, c);
                    an = an.substr(c + 1);
                    if (ap == "xmlns" || lookup(ap) != kXlinkNs || an != "href")
                        continue;
                }
                const int32_t key = key_of(an);
                if (key == key_none)
                    continue;
                doc->attrs.push_back({key, uint32_t(doc->strings.size()), uint32_t(a.value.size())});
                doc->strings += a.value;
            }
            n.attr_count = uint32_t(doc->attrs.size()) - n.attr_begin;
            if (!open.empty()) {
                Open& parent = open.back();
                if (parent.last_child >= 0)
                    doc->nodes[size_t(parent.last_child)].next = node;
                else
                    doc->nodes[size_t(parent.node)].first_child = node;
                parent.last_child = node;
            }
        }
        if (open.empty())
            root_seen = true;
        if (empty) {
            pop_bindings(depth);
        } else {
            open.push_back({qname, node, -1});
        }
        return zeltra_svg_error_none;
    }

    std::string_view keep(const std::string& uri)
    {
        uris.push_back(uri); // a deque: earlier views stay valid
        return uris.back();
    }
    std::deque<std::string> uris;

    void pop_bindings(int32_t depth)
    {
        while (!bindings.empty() && bindings.back().depth >= depth)
            bindings.pop_back();
    }

    zeltra_svg_error_t doctype()
    {
        // p is past "<!DOCTYPE".  Quoted identifiers, then an optional
        // internal subset, which may not declare anything that expands.
        while (p < end && *p != '>' && *p != '[') {
            if (*p == '"' || *p == '\'') {
                const char q = *p++;
                while (p < end && *p != q)
                    ++p;
            }
            if (p < end)
                ++p;
        }
        if (p >= end)
            return zeltra_svg_error_syntax;
        if (*p == '[') {
            const char* close = p;
            while (close < end && *close != ']') {
                if (*close == '"' || *close == '\'') {
                    const char q = *close++;
                    while (close < end && *close != q)
                        ++close;
                }
                if (close < end)
                    ++close;
            }
            std::string_view subset(p, size_t(close - p));
            if (subset.find("<!ENTITY") != std::string_view::npos)
                return zeltra_svg_error_entity;
            p = close;
            while (p < end && *p != '>')
                ++p;
            if (p >= end)
                return zeltra_svg_error_syntax;
        }
        ++p;
        return zeltra_svg_error_none;
    }

    zeltra_svg_error_t run()
    {
        while (p < end) {
            const int32_t current = open.empty() ? -1 : open.back().node;
            if (*p != '<') {
                if (open.empty()) {
                    if (!is_space(*p))
                        return zeltra_svg_error_syntax;
                    ++p;
                    continue;
                }
                if (zeltra_svg_error_t e = text_until_tag(current))
                    return e;
                continue;
            }
            ++p;
            if (at("!--")) {
                const char* s = p + 3;
                for (;;) {
                    const char* dash = static_cast<const char*>(memchr(s, '-', size_t(end - s)));
                    if (!dash || end - dash < 3)
                        return zeltra_svg_error_syntax;
                    if (dash[1] == '-' && dash[2] == '>') {
                        p = dash + 3;
                        break;
                    }
                    s = dash + 1;
                }
            } else if (at("![CDATA[")) {
                const char* s = p + 8;
                const char* e = s;
                for (;;) {
                    e = static_cast<const char*>(memchr(e, ']', size_t(end - e)));
                    if (!e || end - e < 3)
                        return zeltra_svg_error_syntax;
                    if (e[1] == ']' && e[2] == '>')
                        break;
                    ++e;
                }
                if (open.empty())
                    return zeltra_svg_error_syntax;
                if (current >= 0 && doc->nodes[size_t(current)].tag == tag_style)
                    append_text(current, std::string_view(s, size_t(e - s)));
                p = e + 3;
            } else if (at("!DOCTYPE")) {
                if (root_seen)
                    return zeltra_svg_error_syntax;
                p += 8;
                if (zeltra_svg_error_t e = doctype())
                    return e;
            } else if (at("!")) {
                // Another declaration outside a document type.
                if (at("!ENTITY"))
                    return zeltra_svg_error_entity;
                return zeltra_svg_error_syntax;
            } else if (at("?")) {
                const char* s = p + 1;
                for (;;) {
                    const char* q = static_cast<const char*>(memchr(s, '?', size_t(end - s)));
                    if (!q || end - q < 2)
                        return zeltra_svg_error_syntax;
                    if (q[1] == '>') {
                        p = q + 2;
                        break;
                    }
                    s = q + 1;
                }
            } else if (at("/")) {
                ++p;
                std::string_view qname = name();
                spaces();
                if (p >= end || *p != '>' || open.empty() || open.back().name != qname)
                    return zeltra_svg_error_syntax;
                ++p;
                pop_bindings(int32_t(open.size()));
                open.pop_back();
            } else {
                if (root_seen && open.empty())
                    return zeltra_svg_error_syntax;
                if (zeltra_svg_error_t e = start_tag())
                    return e;
            }
        }
        if (!open.empty() || !root_seen)
            return zeltra_svg_error_syntax;
        return zeltra_svg_error_none;
    }
};

} // namespace

zeltra_svg_error_t read_xml(zeltra_svg_t* doc, const char* data, size_t size)
{
    if (size >= 2 && ((uint8_t(data[0]) == 0xFE && uint8_t(data[1]) == 0xFF) ||
                      (uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xFE) || data[0] == 0 || data[1] == 0))
        return zeltra_svg_error_encoding;
    if (size >= 3 && uint8_t(data[0]) == 0xEF && uint8_t(data[1]) == 0xBB && uint8_t(data[2]) == 0xBF) {
        data += 3;
        size -= 3;
    }
    Reader r{doc, data, data + size, {}, {}, {}, 0, false, {}};
    zeltra_svg_error_t e = r.run();
    if (e)
        return e;
    if (doc->nodes.empty() || doc->nodes[0].tag != tag_svg)
        return zeltra_svg_error_no_svg;
    return zeltra_svg_error_none;
}

} // namespace zsvg
