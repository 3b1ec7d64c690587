/*
 * Reads WebDAV answer bodies into plain structs and escapes text that goes into XML. A body is
 * parsed into a libxml2 tree, the tree is walked by namespace and local name, and the values are
 * copied out as strings before the tree is freed, so results hold no pointers into it.
 * ParseMultistatus gathers each response's href, own status and successful properties, while
 * NamesPrecondition looks only for one element in an error body. The functions keep no state
 * between calls.
 */
#include "tools/carddav/DavXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <memory>

namespace vnr::carddav {

namespace {

// Elements are matched by these namespace names and not by prefix, so D:href and an href under a
// default DAV: namespace are the same element.
constexpr const char* kDav = "DAV:";
constexpr const char* kCardDav = "urn:ietf:params:xml:ns:carddav";

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The answer is parsed without a network, without entity substitution and
// without a DTD: a server's XML cannot reach files or other hosts.
Doc ParseXml(std::string_view body) {
    // xmlReadMemory takes its length as an int, so a longer body is turned away before the cast
    // could change its size. Callers see the same null as for XML that is not well-formed.
    if (body.size() > static_cast<std::size_t>(INT32_MAX)) {
        return nullptr;
    }
    return Doc(xmlReadMemory(body.data(), static_cast<int>(body.size()), "answer.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// A null node gives false, which lets callers pass the root of a failed parse unchecked. Text
// nodes, comments and elements without a namespace never match.
bool Is(const xmlNode* node, const char* ns, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           xmlStrcmp(node->ns->href, reinterpret_cast<const xmlChar*>(ns)) == 0 &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// xmlNodeGetContent joins the text of all descendants, CDATA included, in a buffer that the caller
// owns; it is copied and then released with xmlFree.
std::string TextOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) {
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

std::string Trimmed(std::string text) {
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) {
        ++start;
    }
    std::size_t end = text.size();
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(start, end - start);
}

// Looks at direct children only and returns the first match; parent must not be null.
const xmlNode* Child(const xmlNode* parent, const char* ns, const char* name) {
    for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (Is(child, ns, name)) {
            return child;
        }
    }
    return nullptr;
}

std::string HrefIn(const xmlNode* parent) {
    const xmlNode* href = Child(parent, kDav, "href");
    return href == nullptr ? std::string() : Trimmed(TextOf(href));
}

// Runs once for each successful propstat of a response, so properties split over several of them
// add up in the same DavResponse.
void ReadProp(const xmlNode* prop, DavResponse& response) {
    for (const xmlNode* node = prop->children; node != nullptr; node = node->next) {
        if (Is(node, kDav, "getetag")) {
            response.etag = Trimmed(TextOf(node));
        } else if (Is(node, kCardDav, "address-data")) {
            // The flag tells an empty card from an answer without the property. The card text
            // itself is kept untrimmed, unlike the ETag and the name.
            response.hasAddressData = true;
            response.addressData = TextOf(node);
        } else if (Is(node, kDav, "current-user-principal")) {
            response.principal = HrefIn(node);
        } else if (Is(node, kCardDav, "addressbook-home-set")) {
            response.home = HrefIn(node);
        } else if (Is(node, kDav, "displayname")) {
            response.displayName = Trimmed(TextOf(node));
        } else if (Is(node, kDav, "resourcetype")) {
            response.isCollection = Child(node, kDav, "collection") != nullptr;
            response.isAddressBook = Child(node, kCardDav, "addressbook") != nullptr;
        }
    }
}

}  // namespace

int StatusOfLine(std::string_view line) {
    // In "HTTP/1.1 404 Not Found" the space is at 8 and the digits at 9 to 11; "HTTP/1.1 404" with
    // nothing after it is just long enough, as 8 + 4 equals its size of 12.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 4 > line.size()) {
        return 0;
    }
    int status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
            return 0;
        }
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

bool ParseMultistatus(std::string_view body, Multistatus& result, std::string& problem) {
    // Cleared first, so a failed parse leaves no responses or token from an earlier answer.
    result = Multistatus();
    const Doc doc = ParseXml(body);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!Is(root, kDav, "multistatus")) {
        problem = "the server's answer is not a WebDAV multistatus";
        return false;
    }
    for (const xmlNode* node = root->children; node != nullptr; node = node->next) {
        if (Is(node, kDav, "sync-token")) {
            result.syncToken = Trimmed(TextOf(node));
            continue;
        }
        if (!Is(node, kDav, "response")) {
            continue;
        }
        DavResponse response;
        response.href = HrefIn(node);
        for (const xmlNode* part = node->children; part != nullptr; part = part->next) {
            if (Is(part, kDav, "status")) {
                response.status = StatusOfLine(Trimmed(TextOf(part)));
            } else if (Is(part, kDav, "propstat")) {
                const xmlNode* status = Child(part, kDav, "status");
                // A propstat without a status counts as successful, while an unreadable status
                // gives 0 and is skipped. A 404 propstat lists properties the server lacks,
                // usually as empty elements, and reading those could overwrite a good ETag with an
                // empty one.
                const int code = status == nullptr ? 200 : StatusOfLine(Trimmed(TextOf(status)));
                const xmlNode* prop = Child(part, kDav, "prop");
                if (code >= 200 && code < 300 && prop != nullptr) {
                    ReadProp(prop, response);
                }
            }
        }
        // Without an href a response cannot be tied to any member, so it is dropped.
        if (!response.href.empty()) {
            result.responses.push_back(std::move(response));
        }
    }
    return true;
}

bool NamesPrecondition(std::string_view body, std::string_view element) {
    const Doc doc = ParseXml(body);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!Is(root, kDav, "error")) {
        return false;
    }
    // A string_view need not end in a zero byte, which the comparison in Child relies on.
    const std::string name(element);
    return Child(root, kDav, name.c_str()) != nullptr;
}

std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    // One pass over the source, so the ampersand that an entity brings in is not escaped again.
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace vnr::carddav
