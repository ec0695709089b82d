#!/usr/bin/python3
"""DNS messages written and read by dnspython, an independent implementation of the wire format.

Run with Debian's /usr/bin/python3 and python3-dnspython:

  dns_messages.py check-queries ID:NAME:TYPE:CLASS:HEX ...
      Parses each query built by our code; prints "ok" or "FAIL <index> <reason>" per query.
  dns_messages.py responses
      Prints one response per line, tab-separated: label, asked name, type, class, id, the
      outcome our parser must give ("<address>" or "error <kind>[ <code>]"), the message in hex.
  dns_messages.py corpus DIR
      Writes the responses to the fuzzing question set (see Core/Fuzz) into DIR as seed inputs.

Exits 3 when dnspython cannot be imported.
"""

import os
import sys

try:
    import dns.flags
    import dns.message
    import dns.name
    import dns.opcode
    import dns.rcode
    import dns.rdata
    import dns.rdataclass
    import dns.rdatatype
    import dns.rrset
except ImportError:
    print("dnspython is not installed")
    sys.exit(3)

ID = 0xBEEF
NAME = "whoami.test"
IN, CH = dns.rdataclass.IN, dns.rdataclass.CH
A, AAAA, TXT, CNAME = dns.rdatatype.A, dns.rdatatype.AAAA, dns.rdatatype.TXT, dns.rdatatype.CNAME
HEADER = 12


def check_query(text):
    """Reasons why dnspython reads the query `text` (ID:NAME:TYPE:CLASS:HEX) otherwise than built."""
    id_text, name, rdtype, rdclass, wire_hex = text.split(":")
    wire = bytes.fromhex(wire_hex)
    try:
        message = dns.message.from_wire(wire)
    except Exception as error:  # any refusal of dnspython's reader is the finding
        return [f"not readable: {error!r}"]
    problems = []
    if message.id != int(id_text):
        problems.append(f"id {message.id}")
    if message.flags != dns.flags.RD:
        problems.append(f"flags {message.flags:#06x}")
    if message.answer or message.authority or message.additional or message.edns >= 0:
        problems.append("sections other than the question")
    if len(message.question) != 1:
        problems.append(f"{len(message.question)} questions")
    else:
        question = message.question[0]
        labels = tuple(label.encode() for label in name.removesuffix(".").split(".")) + (b"",)
        if question.name.labels != labels:
            problems.append(f"name {question.name.labels!r}")
        if question.rdtype != int(rdtype) or question.rdclass != int(rdclass):
            problems.append(f"type {question.rdtype} class {question.rdclass}")
    if message.to_wire() != wire:
        problems.append("dnspython writes the same message differently")
    return problems


def query(rdtype=A, rdclass=IN, name=NAME, id=ID):
    message = dns.message.make_query(name, rdtype, rdclass)
    message.id = id
    return message


def response(rdtype=A, rdclass=IN, records=(), name=NAME, id=ID, rcode=dns.rcode.NOERROR):
    """A response to the question, its answer section made of `records` in order: each
    (owner, type, data text) in the question's class, or (owner, type, class, data text)."""
    message = dns.message.make_response(query(rdtype, rdclass, name, id), recursion_available=True)
    for record in records:
        owner, record_type, *rest = record
        record_class = rest[0] if len(rest) == 2 else rdclass
        message.answer.append(
            dns.rrset.from_text(dns.name.from_text(owner), 60, record_class, record_type, rest[-1]))
    message.set_rcode(rcode)
    return message


def with_raw_answer(rdtype, rdclass, data):
    """A response whose one answer holds `data` verbatim (dnspython's generic record data)."""
    message = response(rdtype, rdclass)
    rrset = dns.rrset.RRset(dns.name.from_text(NAME), rdclass, rdtype)
    rrset.add(dns.rdata.GenericRdata(rdclass, rdtype, data), 60)
    message.answer.append(rrset)
    return message


def wire(message):
    return message.to_wire()


def patched(data, offset, *values):
    data = bytearray(data)
    data[offset : offset + len(values)] = bytes(values)
    return bytes(data)


def pointer_jumps(data, offset):
    """The compression pointers followed to read the name at `offset` (checks a case's design)."""
    jumps = 0
    while data[offset] != 0:
        if data[offset] >= 0xC0:
            offset = ((data[offset] & 0x3F) << 8) | data[offset + 1]
            jumps += 1
        else:
            offset += data[offset] + 1
    return jumps


def cname_chain(links):
    """`links` CNAME records, each naming a one-label-longer name (so that each name's wire form
    is a label and a pointer to the previous one), then the A record of the last name."""
    names = [NAME + "."]
    for i in range(1, links + 1):
        names.append(f"l{i}.{names[-1]}")
    records = [(names[i], CNAME, names[i + 1]) for i in range(links)]
    records.append((names[-1], A, "203.0.113.9"))
    data = wire(response(records=records))
    # The last record's owner is the 10 bytes of fixed fields and 4 bytes of data from the end.
    owner = len(data) - 4 - 10 - 2
    assert pointer_jumps(data, owner) == links + 1, "the chain does not have the intended length"
    return data


def cases():
    """(label, asked name, type, class, asked id, outcome, message bytes)."""
    out = []

    def case(label, data, outcome, rdtype=A, rdclass=IN, name=NAME, id=ID):
        out.append((label, name, rdtype, rdclass, id, outcome, data))

    basic = wire(response(records=[(NAME, A, "203.0.113.9")]))
    answer = HEADER + len(NAME) + 2 + 4  # the answer's owner, right after the question
    assert basic[answer : answer + 2] == b"\xc0\x0c"

    # Addresses.
    case("A", basic, "203.0.113.9")
    case("A, question asked with a trailing dot", basic, "203.0.113.9", name=NAME + ".")
    case("A, question repeated in other letter case",
         wire(response(records=[("WhoAmI.Test", A, "203.0.113.9")], name="WhoAmI.TEST")), "203.0.113.9")
    case("A, private", wire(response(records=[(NAME, A, "192.168.1.10")])), "error noAddress")
    case("A, shared address space", wire(response(records=[(NAME, A, "100.64.0.1")])), "error noAddress")
    case("A, data of 5 bytes skipped",
         wire(with_raw_answer(A, IN, bytes([203, 0, 113, 9, 1]))), "error noAddress")
    case("AAAA", wire(response(AAAA, records=[(NAME, AAAA, "2001:db8::9")])), "2001:db8::9", AAAA)
    case("AAAA, IPv4-mapped public",
         wire(response(AAAA, records=[(NAME, AAAA, "::ffff:203.0.113.9")])), "::ffff:203.0.113.9", AAAA)
    case("AAAA, IPv4-mapped private",
         wire(response(AAAA, records=[(NAME, AAAA, "::ffff:10.0.0.1")])), "error noAddress", AAAA)
    case("AAAA, loopback", wire(response(AAAA, records=[(NAME, AAAA, "::1")])), "error noAddress", AAAA)
    case("AAAA, link-local", wire(response(AAAA, records=[(NAME, AAAA, "fe80::1")])), "error noAddress", AAAA)
    case("AAAA record answering an A question", wire(response(records=[(NAME, AAAA, "2001:db8::9")])),
         "error noAddress")
    case("CHAOS TXT", wire(response(TXT, CH, [(NAME, TXT, '"203.0.113.9"')])), "203.0.113.9", TXT, CH)
    case("CHAOS TXT, IPv6 written back compressed",
         wire(response(TXT, CH, [(NAME, TXT, '"2001:DB8:0:0:0:0:0:9"')])), "2001:db8::9", TXT, CH)
    case("CHAOS TXT, IPv4-mapped",
         wire(response(TXT, CH, [(NAME, TXT, '"::ffff:198.51.100.7"')])), "::ffff:198.51.100.7", TXT, CH)
    case("CHAOS TXT, only the first string is read",
         wire(response(TXT, CH, [(NAME, TXT, '"203.0.113.9" "198.51.100.7"')])), "203.0.113.9", TXT, CH)
    case("CHAOS TXT, empty first string",
         wire(response(TXT, CH, [(NAME, TXT, '"" "203.0.113.9"')])), "error noAddress", TXT, CH)
    case("CHAOS TXT, surrounding spaces",
         wire(response(TXT, CH, [(NAME, TXT, '" 203.0.113.9 "')])), "error noAddress", TXT, CH)
    case("CHAOS TXT, not an address", wire(response(TXT, CH, [(NAME, TXT, '"dnsmasq-2.90"')])),
         "error noAddress", TXT, CH)
    case("TXT of class IN answering a CHAOS question",
         wire(response(TXT, CH, [(NAME, TXT, IN, '"203.0.113.9"')])), "error noAddress", TXT, CH)

    # Answer records: order, count and names.
    case("CNAME before A", wire(response(records=[(NAME, CNAME, "host.example."),
                                                   ("host.example.", A, "198.51.100.7")])), "198.51.100.7")
    private = [(NAME, A, f"192.168.0.{i}") for i in range(1, 17)]
    case("16 answers, the public one last",
         wire(response(records=private[:15] + [(NAME, A, "203.0.113.9")])), "203.0.113.9")
    case("17 answers, the public one beyond the 16 examined",
         wire(response(records=private + [(NAME, A, "203.0.113.9")])), "error noAddress")
    case("no answer", wire(response()), "error noAddress")

    # Compression: dnspython writes only backward pointers; 8 jumps are read, 9 are not.
    case("answer name, 8 pointer jumps", cname_chain(7), "203.0.113.9")
    case("answer name, 9 pointer jumps", cname_chain(8), "error malformed")
    case("answer name pointing at its own offset", patched(basic, answer, 0xC0, answer), "error malformed")
    case("answer name pointing forward", patched(basic, answer, 0xC0, answer + 2), "error malformed")
    case("answer name pointing backward into the question", patched(basic, answer, 0xC0, HEADER + 7),
         "203.0.113.9")
    case("answer name with length byte 64", patched(basic, answer, 64), "error malformed")
    case("answer name with length byte 191", patched(basic, answer, 191), "error malformed")

    # Every parse error.
    case("rcode 3", wire(response(records=[(NAME, A, "203.0.113.9")], rcode=dns.rcode.NXDOMAIN)),
         "error serverError 3")
    case("rcode 2", wire(response(rcode=dns.rcode.SERVFAIL)), "error serverError 2")
    case("rcode 5", wire(response(rcode=dns.rcode.REFUSED)), "error serverError 5")
    case("11 bytes", basic[:11], "error tooShort")
    big = wire(response(records=[(NAME, A, f"203.0.113.{i}") for i in range(1, 33)]))
    assert len(big) > 512
    case("more than 512 bytes", big, "error tooLong")
    case("other id", wire(response(records=[(NAME, A, "203.0.113.9")], id=ID ^ 1)), "error wrongID")
    case("a query, not a response", wire(query()), "error notAResponse")
    notify = query()
    notify.set_opcode(dns.opcode.NOTIFY)
    notify_response = dns.message.make_response(notify)
    notify_response.answer.append(dns.rrset.from_text(dns.name.from_text(NAME), 60, IN, A, "203.0.113.9"))
    case("operation code 4", wire(notify_response), "error notAResponse")
    tc = response(records=[(NAME, A, "203.0.113.9")])
    tc.flags |= dns.flags.TC
    case("TC bit, even with an answer", wire(tc), "error truncated")
    tc.set_rcode(dns.rcode.NXDOMAIN)
    case("TC bit before rcode 3", wire(tc), "error truncated")
    case("question of another name", wire(response(records=[(NAME, A, "203.0.113.9")], name="who.test")),
         "error questionMismatch", name=NAME)
    case("question of another type", wire(response(AAAA, records=[(NAME, A, "203.0.113.9")])),
         "error questionMismatch")
    case("question of another class", wire(response(A, CH, [(NAME, A, IN, "203.0.113.9")])),
         "error questionMismatch")
    none = response(records=[(NAME, A, "203.0.113.9")])
    none.question = []
    case("no question", wire(none), "error questionMismatch")
    two = response(records=[(NAME, A, "203.0.113.9")])
    two.question.append(dns.rrset.RRset(dns.name.from_text("other.test"), IN, A))
    case("two questions", wire(two), "error questionMismatch")
    case("record data cut", basic[:-1], "error malformed")
    case("record fixed fields cut", basic[: answer + 2 + 9], "error malformed")
    private_one = wire(response(records=[(NAME, A, "192.168.1.10")]))
    case("more answers counted than present", patched(private_one, 6, 0, 2), "error malformed")
    case("more answers counted, the address found first", patched(basic, 6, 0, 2), "203.0.113.9")
    return out


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "check-queries":
        for index, text in enumerate(sys.argv[2:]):
            problems = check_query(text)
            print("ok" if not problems else f"FAIL {index} {'; '.join(problems)}")
    elif command == "responses":
        for label, name, rdtype, rdclass, id, outcome, data in cases():
            print("\t".join([label, name, str(int(rdtype)), str(int(rdclass)), str(id), outcome, data.hex()]))
    elif command == "corpus":
        selectors = {(A, IN): 0, (AAAA, IN): 1, (TXT, CH): 2}
        os.makedirs(sys.argv[2], exist_ok=True)
        for index, (label, name, rdtype, rdclass, id, outcome, data) in enumerate(cases()):
            selector = selectors.get((rdtype, rdclass))
            if selector is None or id != ID or name.removesuffix(".") != NAME:
                continue
            with open(os.path.join(sys.argv[2], f"response-{index:02}"), "wb") as file:
                file.write(bytes([selector]) + data)
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
