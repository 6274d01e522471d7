#!/usr/bin/env python3
"""A DNS server for one test: answers A queries for the names it is given.

    dns_answer.py ADDRESS READY_FILE NAME=IPV4...

Listens on UDP port 53 of ADDRESS, writes READY_FILE once it does, and
answers every query until it is killed: an A query for a given name with its
address, any other query for a given name with no record, and any other name
with NXDOMAIN. Each answer line of a query goes to standard output as
"<name> <type>".
"""
import socket
import struct
import sys


def main():
    address, ready_file = sys.argv[1], sys.argv[2]
    names = {}
    for pair in sys.argv[3:]:
        name, ip = pair.split("=", 1)
        names[name.lower().rstrip(".")] = socket.inet_aton(ip)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((address, 53))
    open(ready_file, "w").close()
    while True:
        query, peer = sock.recvfrom(512)
        if len(query) < 12:
            continue
        ident, _flags, qdcount = struct.unpack(">HHH", query[:6])
        if qdcount != 1:
            continue
        labels, at = [], 12
        while at < len(query) and query[at] != 0:
            length = query[at]
            labels.append(query[at + 1:at + 1 + length].decode("ascii", "replace"))
            at += 1 + length
        question_end = at + 5
        if question_end > len(query):
            continue
        qtype = struct.unpack(">H", query[at + 1:at + 3])[0]
        question = query[12:question_end]
        name = ".".join(labels).lower()
        print(name, qtype, flush=True)
        answers = b""
        rcode = 0
        if name not in names:
            rcode = 3  # NXDOMAIN
        elif qtype == 1:
            answers = struct.pack(">HHHIH", 0xC00C, 1, 1, 60, 4) + names[name]
        header = struct.pack(">HHHHHH", ident, 0x8180 | rcode, 1, 1 if answers else 0, 0, 0)
        sock.sendto(header + question + answers, peer)


if __name__ == "__main__":
    main()
