// The XML reader: elements, attributes, character and the five predefined
// entity references, comments, CDATA sections; processing instructions and
// a document type without declarations are skipped.  Namespaces are
// resolved by prefix: elements of a foreign namespace are dropped with
// their content, attributes of a foreign namespace too (xlink:href is kept
// as href).  Every loop is bounded by the input's end.
#include "svg-private.h"

#include <string.h>

namespace zsvg {
namespace {

// Compared byte for byte with the declared URIs, so a declaration that differs in a single
// character makes its elements foreign.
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

// A new name has to go in at its sorted place; otherwise the build stops here, instead of the
// search missing names at run time.
static_assert(sorted_by_name(kTags), "the binary search needs the names sorted");

// Matches the local name, with the prefix already cut off. An element listed as tag_none or not
// listed at all still becomes a node when its namespace is SVG; being dropped depends on the
// namespace, not on this result.
int32_t tag_of(std::string_view name)
{
    if (const NameTag* t = find_name(kTags, name))
        return t->tag;
    // Filter primitives (feGaussianBlur, ...) belong to the skipped filters.
    if (name.size() > 2 && name[0] == 'f' && name[1] == 'e' && name[2] >= 'A' && name[2] <= 'Z')
        return tag_filter;
    return tag_unknown;
}

} // namespace

std::string_view tag_name(int32_t tag)
{
    // tag_none is shared by several unrelated elements and tag_unknown has no entry in the table,
    // so neither has a name to give back.
    if (tag == tag_unknown || tag == tag_none)
        return std::string_view();
    for (const NameTag& t : kTags)
        if (t.tag == tag)
            return t.name;
    return std::string_view();
}

namespace {

// Bytes from 0x80 up are accepted, so names in multi-byte UTF-8 pass through whole without being
// decoded. The colon counts as a name character, which makes a qualified name such as svg:rect
// read as one piece; start_tag splits it later.
bool name_start(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80; }
bool name_char(unsigned char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

constexpr int32_t kMaxBindings = 64;

// A namespace declaration in scope: prefix (empty for the default) and URI.
// The URI is kept in the reader's own text (the attribute it came from is
// decoded into scratch storage).
struct Binding {
    std::string_view prefix;
    // An offset and length rather than a view, because uris may move its storage when it grows.
    uint32_t uri_offset, uri_length;
    // Depth of the declaring element, where the root is 1. pop_bindings uses it to end the scope.
    int32_t depth;
};

// Open elements: raw qualified name and node (-1 when dropped).
struct Open {
    std::string_view name;
    int32_t node;
    // Index of the latest kept child, or -1. It lets start_tag link a new sibling without walking
    // the chain from first_child.
    int32_t last_child;
};

// An attribute of the tag being read: its name in the input, its decoded
// value in the reader's scratch text.
struct RawAttr {
    std::string_view name;
    uint32_t offset, length;
};

// One pass over the input with p as the cursor. Names are views into the input, which therefore
// has to outlive the reader; whatever the document keeps is copied into doc->strings. Elements
// that are dropped still take a place in open, so their end tags are matched like the others.
struct Reader {
    Reader(zeltra_svg_t* d, const char* begin, const char* stop) : doc(d), p(begin), end(stop) {}

    zeltra_svg_t* doc;
    const char* p;
    const char* end;
    Array<Binding> bindings;
    Array<char> uris;
    Array<Open> open;
    Array<RawAttr> raw;
    // Also the scratch buffer for style text in text_until_tag. The offsets held in raw are
    // therefore valid just until the next tag or piece of style text clears it.
    Array<char> values; // of raw
    // Set by the first start tag even when that element is dropped. It rules out a second root and
    // a document type after the root, and run() fails if it is never set.
    bool root_seen = false;

    // The view points into values and goes stale once values is cleared or grows.
    std::string_view value(const RawAttr& a) const { return view(values, a.offset, a.length); }

    bool at(std::string_view s) const { return size_t(end - p) >= s.size() && memcmp(p, s.data(), s.size()) == 0; }
    void spaces()
    {
        while (p < end && is_space(*p))
            ++p;
    }
    // Returns an empty view and leaves p in place when no name starts here. start_tag treats that
    // as a syntax error; for an end tag the empty name fails the comparison, since no open element
    // has an empty name.
    std::string_view name()
    {
        const char* s = p;
        if (p < end && name_start(static_cast<unsigned char>(*p)))
            while (p < end && name_char(static_cast<unsigned char>(*p)))
                ++p;
        return std::string_view(s, size_t(p - s));
    }

    // Decodes a reference after '&' into out; false for an unknown one.
    bool reference(Array<char>& out)
    {
        // The semicolon has to be within the next 16 bytes, so a lone ampersand does not cause a
        // scan of the remaining input. The search may look past a closing quote or a '<', but a
        // body containing one matches none of the forms below and is refused.
        const char* semi = static_cast<const char*>(memchr(p, ';', size_t(end - p) < 16 ? size_t(end - p) : 16));
        if (!semi)
            return false;
        std::string_view r(p, size_t(semi - p));
        p = semi + 1;
        if (r == "lt") out.push('<');
        else if (r == "gt") out.push('>');
        else if (r == "amp") out.push('&');
        else if (r == "apos") out.push('\'');
        else if (r == "quot") out.push('"');
        else if (r.size() >= 2 && r[0] == '#') {
            uint32_t c = 0;
            const bool hex = r[1] == 'x';
            // Digits start after "#x" or "#". For "#x41" the loop takes 4 and then 1, giving 4 *
            // 16 + 1 = 65, the letter A. A body of just "#x" has no digits and fails; an
            // upper-case X is not a decimal digit and fails too.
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
                // Checked after each digit, so c is at most 0x10FFFF before the next
                // multiplication and 32 bits cannot overflow, however many leading zeros or digits
                // there are.
                if (c > 0x10FFFF)
                    return false;
            }
            // Zero and the surrogate range are not characters XML allows, and surrogates have no
            // valid UTF-8 form.
            if (c == 0 || (c >= 0xD800 && c <= 0xDFFF))
                return false;
            // UTF-8 encoding of the code point.
            char u[4];
            int n;
            // The ranges select one to four bytes, with six bits in each byte after the first. For
            // example 0xE9 gives C3 A9, 0x20AC gives E2 82 AC and 0x1F600 gives F0 9F 98 80.
            if (c < 0x80) {
                u[0] = char(c), n = 1;
            } else if (c < 0x800) {
                u[0] = char(0xC0 | (c >> 6)), u[1] = char(0x80 | (c & 0x3F)), n = 2;
            } else if (c < 0x10000) {
                u[0] = char(0xE0 | (c >> 12)), u[1] = char(0x80 | ((c >> 6) & 0x3F)), u[2] = char(0x80 | (c & 0x3F));
                n = 3;
            } else {
                u[0] = char(0xF0 | (c >> 18)), u[1] = char(0x80 | ((c >> 12) & 0x3F));
                u[2] = char(0x80 | ((c >> 6) & 0x3F)), u[3] = char(0x80 | (c & 0x3F)), n = 4;
            }
            out.append(u, n);
        } else {
            return false;
        }
        return true;
    }

    // Resolves a prefix to its URI, with the empty prefix meaning the default namespace. An
    // unbound prefix yields an empty view, which equals neither known namespace, so whatever uses
    // it is dropped. The result may point into uris, so it should be used before another
    // declaration is added.
    std::string_view lookup(std::string_view prefix) const
    {
        // Searched from the newest binding back, so an inner declaration hides an outer one. An
        // explicit xmlns="" is found here as an empty URI and turns off the SVG fallback below.
        for (int32_t i = bindings.size; i-- > 0;)
            if (bindings[i].prefix == prefix)
                return view(uris, bindings[i].uri_offset, bindings[i].uri_length);
        if (prefix == "xlink")
            return kXlinkNs; // undeclared but unmistakable
        // A file without any xmlns is still read as SVG.
        return prefix.empty() ? kSvgNs : std::string_view();
    }

    // Moves p to the next '<' or to the end. Text is stored for style elements alone; elsewhere it
    // is passed over undecoded, so an unknown reference in it is no error.
    zeltra_svg_error_t text_until_tag(int32_t node)
    {
        const char* s = p;
        const char* lt = static_cast<const char*>(memchr(p, '<', size_t(end - p)));
        p = lt ? lt : end;
        if (node >= 0 && doc->nodes[node].tag == tag_style) {
            const char* stop = p;
            values.clear();
            for (const char* q = s; q < stop;) {
                if (*q == '&') {
                    // reference() works on p, so p is lent to it and q picks up where it stopped.
                    // The real position is put back from stop on both the failing and the normal
                    // path.
                    p = q + 1;
                    if (!reference(values)) {
                        p = stop;
                        return zeltra_svg_error_syntax;
                    }
                    q = p;
                } else {
                    values.push(*q++);
                }
            }
            p = stop;
            if (values.failed || !append_text(node, std::string_view(values.data, size_t(values.size))))
                return zeltra_svg_error_memory;
        }
        return zeltra_svg_error_none;
    }

    // Adds a piece to the node's text, which has to stay one contiguous range of doc->strings
    // although it may arrive in several pieces, split by comments, CDATA sections or child
    // elements.
    bool append_text(int32_t node, std::string_view text)
    {
        Node& n = doc->nodes[node];
        Array<char>& strings = doc->strings;
        // The offset is set when the first bytes arrive, not when the node is created, because
        // attribute values are appended to the same array in the meantime.
        if (n.text_length == 0) {
            n.text_offset = uint32_t(strings.size);
        } else if (n.text_offset + n.text_length != uint32_t(strings.size)) {
            // An attribute value came between: move the text to the end.
            const uint32_t from = n.text_offset;
            n.text_offset = uint32_t(strings.size);
            // The space is reserved before copying because source and destination are the same
            // array; growing during the append could move the bytes being read. The old copy stays
            // behind unused.
            if (!strings.reserve(strings.size + int32_t(n.text_length)))
                return false;
            strings.append(strings.data + from, int32_t(n.text_length));
        }
        if (text.size() > size_t(kMaxBytes) || !append(strings, text))
            return false;
        n.text_length += uint32_t(text.size());
        return true;
    }

    // Reads the whole tag into raw and values first, then declares namespaces, and creates the
    // node last. The order matters: an xmlns attribute may follow attributes or an element name
    // that depend on it.
    zeltra_svg_error_t start_tag()
    {
        // p is past '<'.
        std::string_view qname = name();
        if (qname.empty())
            return zeltra_svg_error_syntax;
        raw.clear();
        values.clear();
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
            // '/' and '>' are tested above, so both may follow the name or a value directly; a
            // further attribute may not, as in a="1"b="2".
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
            RawAttr a{an, uint32_t(values.size), 0};
            for (;;) {
                // A run of plain characters at once (up to the quote, an
                // entity or a stray '<'), then what ends it.
                const char* run = p;
                const char* stop = static_cast<const char*>(memchr(p, quote, size_t(end - p)));
                if (!stop)
                    stop = end;
                // Each search covers just the bytes before the stop found so far, so stop ends at
                // the nearest of quote, '&' and '<'.
                for (const char c : {'&', '<'})
                    if (const char* q = static_cast<const char*>(memchr(p, c, size_t(stop - p))))
                        stop = q;
                p = stop;
                const int32_t from = values.size;
                values.append(run, int32_t(p - run));
                // Only the run just copied is changed. A tab or newline typed in the value becomes
                // a space, while one written as a reference, such as &#10;, is appended later and
                // survives.
                for (int32_t i = from; i < values.size; ++i)
                    if (static_cast<unsigned char>(values[i]) < ' ' && is_space(values[i]))
                        values[i] = ' '; // attribute value normalisation
                if (p >= end || *p == '<')
                    return zeltra_svg_error_syntax;
                if (*p == quote) {
                    ++p;
                    break;
                }
                ++p; // '&'
                if (!reference(values))
                    return zeltra_svg_error_syntax;
            }
            a.length = uint32_t(values.size) - a.offset;
            if (!raw.push(a) || values.failed)
                return zeltra_svg_error_memory;
        }

        // Counts dropped elements and self-closing ones as well. With two elements open, a new one
        // has depth 3.
        const int32_t depth = open.size + 1;
        if (depth > kMaxDepth)
            return zeltra_svg_error_depth;
        // Namespace declarations first: they apply to this element's own name.
        // At most kMaxBindings declarations in scope: every prefixed name
        // searches them, and icons declare a handful.  Later ones are
        // ignored (their prefixes stay unbound, so what uses them is dropped).
        for (const RawAttr& a : raw) {
            if ((a.name != "xmlns" && sub(a.name, 0, 6) != "xmlns:") || bindings.size >= kMaxBindings)
                continue;
            // "xmlns" gives the empty prefix and "xmlns:svg" gives "svg". When a prefix is
            // declared twice on one element, the later one wins, because lookup searches
            // backwards.
            const Binding b{a.name.size() > 5 ? sub(a.name, 6) : std::string_view(), uint32_t(uris.size), a.length,
                            depth};
            if (!append(uris, value(a)) || !bindings.push(b))
                return zeltra_svg_error_memory;
        }
        std::string_view prefix, local = qname;
        const size_t colon = qname.find(':');
        if (colon != std::string_view::npos) {
            prefix = sub(qname, 0, colon);
            local = sub(qname, colon + 1);
        }
        // Stays -1 for a dropped element. Since that is stored in open, parent_dropped carries the
        // drop down to all descendants, even those that are back in the SVG namespace.
        int32_t node = -1;
        const bool parent_dropped = open.size > 0 && open.back().node < 0;
        if (!parent_dropped && lookup(prefix) == kSvgNs) {
            if (doc->nodes.size >= kMaxElements)
                return zeltra_svg_error_elements;
            node = doc->nodes.size;
            if (!doc->nodes.push(Node()))
                return zeltra_svg_error_memory;
            Node& n = doc->nodes.back();
            n.tag = tag_of(local);
            n.parent = open.size == 0 ? -1 : open.back().node;
            // The attributes of a node are one contiguous range of doc->attrs. This holds because
            // they are all added here, before any child is read.
            n.attr_begin = uint32_t(doc->attrs.size);
            for (const RawAttr& a : raw) {
                std::string_view an = a.name, ap;
                const size_t c = an.find(':');
                if (c != std::string_view::npos) {
                    ap = sub(an, 0, c);
                    an = sub(an, c + 1);
                    // Among prefixed attributes, only href in the XLink namespace goes on, under
                    // its local name. Something like xml:space, with the prefix undeclared,
                    // resolves to an empty URI and is skipped.
                    if (ap == "xmlns" || lookup(ap) != kXlinkNs || an != "href")
                        continue;
                }
                const int32_t key = key_of(an);
                if (key == key_none)
                    continue;
                // The offset is taken from strings.size before the value is appended, so it marks
                // the value's first byte.
                if (!doc->attrs.push({key, uint32_t(doc->strings.size), a.length}) || !append(doc->strings, value(a)))
                    return zeltra_svg_error_memory;
            }
            n.attr_count = uint32_t(doc->attrs.size) - n.attr_begin;
            // Links the node as the last child, in document order. The parent is a kept node here,
            // because a dropped one would have prevented this node from being created.
            if (open.size > 0) {
                Open& parent = open.back();
                if (parent.last_child >= 0)
                    doc->nodes[parent.last_child].next = node;
                else
                    doc->nodes[parent.node].first_child = node;
                parent.last_child = node;
            }
        }
        if (open.size == 0)
            root_seen = true;
        // A self-closing element is never pushed and has no end tag to end its scope, so its
        // declarations are removed right away.
        if (empty)
            pop_bindings(depth);
        else if (!open.push({qname, node, -1}))
            return zeltra_svg_error_memory;
        return zeltra_svg_error_none;
    }

    // Removes bindings made at this depth or deeper. They were pushed in order of depth, so they
    // all sit at the end. Their text in uris is not reclaimed.
    void pop_bindings(int32_t depth)
    {
        while (bindings.size > 0 && bindings.back().depth >= depth)
            --bindings.size;
    }

    zeltra_svg_error_t doctype()
    {
        // p is past "<!DOCTYPE".  Quoted identifiers, then an optional
        // internal subset, which may not declare anything that expands.
        while (p < end && *p != '>' && *p != '[') {
            // Quoted text is stepped over as a unit, so a '>' or '[' inside an identifier does not
            // end the scan.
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
            // The closing bracket is searched with quoted text skipped, so a ']' inside a literal
            // does not end the subset early.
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
            // A plain search of the subset's text, which also finds parameter entities. Other
            // declarations are passed over without being applied.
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

    // Dispatches on what follows each '<' until the input ends. Every branch either moves p
    // forward or returns, so the loop ends. Longer markers are tested before "!" alone, which
    // would otherwise take comments, CDATA sections and the document type as errors.
    zeltra_svg_error_t run()
    {
        while (p < end) {
            const int32_t current = open.size == 0 ? -1 : open.back().node;
            if (*p != '<') {
                // Outside the root only white space is allowed, before and after it.
                if (open.size == 0) {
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
                // Starts behind both opening dashes, so "<!-->" does not close itself. On a
                // mismatch the search advances by one byte, which lets "--->" end a comment at its
                // last two dashes.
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
                    // One byte at a time, so for "]]]>" the first bracket is kept as content and
                    // the following "]]>" ends the section.
                    ++e;
                }
                if (open.size == 0)
                    return zeltra_svg_error_syntax;
                // CDATA content is appended as it stands; an '&' in it is not a reference, unlike
                // in text_until_tag.
                if (current >= 0 && doc->nodes[current].tag == tag_style &&
                    !append_text(current, std::string_view(s, size_t(e - s))))
                    return zeltra_svg_error_memory;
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
                // The XML declaration is skipped here as well, so an encoding named in it has no
                // effect.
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
                // Compares the raw qualified names, prefix included, so the end tag has to be
                // written the same way as the start tag.
                if (p >= end || *p != '>' || open.size == 0 || open.back().name != qname)
                    return zeltra_svg_error_syntax;
                ++p;
                // Has to come before the decrement: while the element is still open, open.size
                // equals the depth its bindings were given.
                pop_bindings(open.size);
                --open.size;
            } else {
                if (root_seen && open.size == 0)
                    return zeltra_svg_error_syntax;
                if (zeltra_svg_error_t e = start_tag())
                    return e;
            }
        }
        if (open.size > 0 || !root_seen)
            return zeltra_svg_error_syntax;
        return zeltra_svg_error_none;
    }
};

} // namespace

zeltra_svg_error_t read_xml(zeltra_svg_t* doc, const char* data, size_t size)
{
    // UTF-16 is refused, either by its byte order mark or by a zero among the first two bytes, as
    // when '<' is stored as 3C 00.
    if (size >= 2 && ((uint8_t(data[0]) == 0xFE && uint8_t(data[1]) == 0xFF) ||
                      (uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xFE) || data[0] == 0 || data[1] == 0))
        return zeltra_svg_error_encoding;
    // The UTF-8 byte order mark is dropped, because run() would reject it as text before the root.
    if (size >= 3 && uint8_t(data[0]) == 0xEF && uint8_t(data[1]) == 0xBB && uint8_t(data[2]) == 0xBF) {
        data += 3;
        size -= 3;
    }
    Reader r(doc, data, data + size);
    zeltra_svg_error_t e = r.run();
    // Checked before e, since some pushes, such as those in reference(), ignore their result and
    // leave just the failed flag. A shortage of memory is thus reported as such even if run()
    // returned something else.
    if (doc->out_of_memory() || r.bindings.failed || r.uris.failed || r.open.failed || r.raw.failed || r.values.failed)
        return zeltra_svg_error_memory;
    if (e)
        return e;
    // Node 0 is the root if there are nodes at all, because a dropped root drops everything below
    // it.
    if (doc->nodes.size == 0 || doc->nodes[0].tag != tag_svg)
        return zeltra_svg_error_no_svg;
    return zeltra_svg_error_none;
}

} // namespace zsvg
