// Reply frames and a small BER reader and writer for the one SNMP exchange
// the printer takes part in. The reader checks every length against the
// datagram's end.
#include "printer_replies.h"

#include <cstddef>

namespace printersim {

namespace {

// The request is matched byte for byte; its six bytes are also the last six of kInformationOid.
static const unsigned char kHcRequest[] = {0x68, 0x63, 0x02, 0x00, 0x01, 0x00};
// The fixed bytes at the start of every reply frame, before the two-byte length.
static const unsigned char kHeader[] = {0x40, 0x42, 0x44, 0x43, 0x20, 0x50, 0x53, 0x0D, 0x0A, 0x68, 0x63, 0x3A};
// 1.3.6.1.4.1.3373.1.2.2.44.1.1.2.1 followed by the "hc" request.
static const unsigned char kInformationOid[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x9A, 0x2D, 0x01, 0x02, 0x02, 0x2C,
                                                0x01, 0x01, 0x02, 0x01, 0x68, 0x63, 0x02, 0x00, 0x01, 0x00};
// The byte that follows the length field, counted in that length together with the block.
constexpr unsigned char kStatusByte = 0x01;
// The SNMP error-status sent when the asked object is not the information object.
constexpr unsigned char kNoSuchName = 0x02;

// A view of one BER element: its tag and the bounds of its content, as pointers into the datagram,
// valid only while the datagram lives.
struct Tlv {
    unsigned char tag = 0;
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
};

// Reads one element at p (short or long-form length), advancing p.
bool read_tlv(const unsigned char*& p, const unsigned char* end, Tlv& out)
{
    // A tag and at least one length byte must be present.
    if (end - p < 2)
        return false;
    out.tag = *p++;
    std::size_t length = *p++;
    // Long form: the low seven bits give how many length bytes follow. Only one or two are
    // accepted, so no content length above 65535 is read, and 0x80 (indefinite length) is refused.
    // Example: 82 01 2C gives 300.
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        if (count == 0 || count > 2 || static_cast<std::size_t>(end - p) < count)
            return false;
        length = 0;
        for (std::size_t i = 0; i < count; ++i)
            length = length << 8 | *p++;
    }
    // The content must end within `end`; callers pass the enclosing element's end, so an inner
    // length cannot reach past its parent.
    if (static_cast<std::size_t>(end - p) < length)
        return false;
    out.begin = p;
    out.end = p + length;
    p += length;
    return true;
}

// Writes the shortest definite length: under 128 in one byte, up to 255 as 0x81 n, else 0x82 with
// high and low bytes; for example, 200 bytes of content give 0x81 0xC8.
Bytes tlv(unsigned char tag, const Bytes& content)
{
    Bytes out{tag};
    const std::size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else if (n <= 0xFF) {
        out.insert(out.end(), {0x81, static_cast<unsigned char>(n)});
    } else {
        out.insert(out.end(), {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace

bool is_hc_request(const Bytes& request) { return request == Bytes(std::begin(kHcRequest), std::end(kHcRequest)); }

Bytes hc_frame(const PrinterState& state)
{
    // The length counts the status byte and the block: a 12-byte block gives 13, written as 0D 00.
    const std::size_t n = state.block.size() + 1;
    // The huge-length fault announces 0xFFFF bytes whatever the frame actually holds.
    const std::size_t length_field = state.fault == Fault::huge_length ? 0xFFFF : n;
    Bytes frame(std::begin(kHeader), std::end(kHeader));
    frame.push_back(static_cast<unsigned char>(length_field));
    frame.push_back(static_cast<unsigned char>(length_field >> 8));
    frame.push_back(kStatusByte);
    frame.insert(frame.end(), state.block.begin(), state.block.end());
    // The malformed fault replaces the trailer's first byte with a different one; the form feed
    // stays.
    frame.push_back(state.fault == Fault::malformed ? 0x3A : 0x3B);
    frame.push_back(0x0C);
    // A short frame stops before its trailer.
    if (state.fault == Fault::short_frame)
        frame.resize(frame.size() - 2);
    return frame;
}

Bytes snmp_reply(const PrinterState& state, const Bytes& datagram)
{
    // A silent printer answers no datagram at all, even a well-formed one.
    if (state.fault == Fault::silent)
        return Bytes();
    const unsigned char* p = datagram.data();
    const unsigned char* end = p + datagram.size();
    Tlv message, version, community, pdu, request_id, error_status, error_index, bindings, binding, name;
    if (!read_tlv(p, end, message) || message.tag != 0x30)
        return Bytes();
    // Each level re-points `p` at the content just read and reads only up to that element's end.
    p = message.begin;
    // Only a version integer of one byte with value 0 (SNMP version 1) is answered.
    if (!read_tlv(p, message.end, version) || version.tag != 0x02 || version.end - version.begin != 1 ||
        version.begin[0] != 0)
        return Bytes();
    // The community must match byte for byte; any other makes the printer stay silent rather than
    // send an error.
    if (!read_tlv(p, message.end, community) || community.tag != 0x04 ||
        std::string(community.begin, community.end) != state.community)
        return Bytes();
    if (!read_tlv(p, message.end, pdu) || pdu.tag != 0xA0)
        return Bytes();
    p = pdu.begin;
    // The request id is echoed back; the error status and index are read only to step past them,
    // and their values are not checked.
    if (!read_tlv(p, pdu.end, request_id) || request_id.tag != 0x02 || !read_tlv(p, pdu.end, error_status) ||
        !read_tlv(p, pdu.end, error_index) || !read_tlv(p, pdu.end, bindings) || bindings.tag != 0x30)
        return Bytes();
    p = bindings.begin;
    // Only the first variable binding is looked at, and its value is ignored.
    if (!read_tlv(p, bindings.end, binding) || binding.tag != 0x30)
        return Bytes();
    p = binding.begin;
    if (!read_tlv(p, binding.end, name) || name.tag != 0x06)
        return Bytes();

    const Bytes asked(name.begin, name.end);
    // Known only on an exact match of the whole identifier, including its six request bytes.
    const bool known = asked == Bytes(std::begin(kInformationOid), std::end(kInformationOid));
    Bytes answered_name = asked;
    // The wrong-identifier fault answers for a neighbouring object.
    if (state.fault == Fault::wrong_oid && !answered_name.empty())
        answered_name.back() ^= 0x01;
    // A known object's value is the whole frame as an OCTET STRING; an unknown one gets NULL (05
    // 00), with noSuchName at index 1 below.
    const Bytes value = known ? tlv(0x04, hc_frame(state)) : Bytes{0x05, 0x00};
    const Bytes status = {0x02, 0x01, static_cast<unsigned char>(known ? 0 : kNoSuchName)};
    const Bytes index = {0x02, 0x01, static_cast<unsigned char>(known ? 0 : 1)};
    const Bytes varbind = tlv(0x30, join({tlv(0x06, answered_name), value}));
    // 0xA2 is the GetResponse PDU; the request id's content bytes are copied unchanged.
    const Bytes response =
        tlv(0xA2, join({tlv(0x02, Bytes(request_id.begin, request_id.end)), status, index, tlv(0x30, varbind)}));
    // The reply repeats version 0 and the state's community, which the check above made equal to
    // the request's.
    return tlv(0x30, join({Bytes{0x02, 0x01, 0x00}, tlv(0x04, Bytes(state.community.begin(), state.community.end())),
                           response}));
}

}  // namespace printersim
