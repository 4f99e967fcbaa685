#!/usr/bin/env python3
"""Independent layout of the result-container wrappers, for the wrapper layout test.

The wrappers are the library's packed records (packed to 4 bytes) and the growing list adds its
capacity behind the list record. Each is declared here with ctypes from the record tables and
printed as one line per record ("<Record> <size>") and one per member
("<Record>.<member> <offset> <size>").
"""
import ctypes as C


class CResultContainer(C.Structure):
    _pack_ = 4
    _fields_ = [
        ("result_type", C.c_int32),
        ("light", C.c_uint32),
        ("buf_length", C.c_uint32),
        ("buffer", C.c_void_p),
        ("XML_length", C.c_uint32),
        ("XML_buffer", C.c_void_p),
        ("list_idx", C.c_int32),
        ("page_idx", C.c_int32),
    ]


class CResultContainerListR(C.Structure):
    _pack_ = 4
    _fields_ = [
        ("Count", C.c_int32),
        ("List", C.c_void_p),
    ]


class CResultContainerList(C.Structure):
    _pack_ = 4
    _fields_ = CResultContainerListR._fields_ + [("capacity", C.c_int32)]


for record in (CResultContainer, CResultContainerListR, CResultContainerList):
    print(record.__name__, C.sizeof(record))
    for name, kind in record._fields_:
        print("%s.%s %d %d" % (record.__name__, name, getattr(record, name).offset, C.sizeof(kind)))
