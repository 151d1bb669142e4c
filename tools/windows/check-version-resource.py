#!/usr/bin/env python3
"""Reads the version resource back from a Windows PE file and checks it against the module's identity.

    check-version-resource.py <module.dll>

Parses the PE resource tree itself (standard library only), prints what it finds and exits non-zero on any
difference."""
import struct
import sys

RT_VERSION = 16

EXPECTED_FIXED = {"file version": "1.2.0.0", "product version": "1.2.0.0"}
EXPECTED_TABLE = "040904E4"
EXPECTED_STRINGS = {
    "CompanyName": "Tollbrook",
    "FileDescription": "Valdrith",
    "FileVersion": "1.2.0",
    "ProductName": "Valdrith",
    "ProductVersion": "1.2.0",
}
EXPECTED_TRANSLATION = (0x0409, 0x04E4)


def sections(pe):
    pe_offset = struct.unpack_from("<I", pe, 0x3C)[0]
    if pe[pe_offset : pe_offset + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    coff = pe_offset + 4
    count, = struct.unpack_from("<H", pe, coff + 2)
    optional_size, = struct.unpack_from("<H", pe, coff + 16)
    optional = coff + 20
    magic, = struct.unpack_from("<H", pe, optional)
    if magic != 0x20B:
        raise ValueError("not a PE32+ (64-bit) file")
    resource_rva, resource_size = struct.unpack_from("<II", pe, optional + 112 + 2 * 8)
    table = optional + optional_size
    result = []
    for i in range(count):
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<IIII", pe, table + 40 * i + 8)
        result.append((virtual_address, max(virtual_size, raw_size), raw_pointer))
    return resource_rva, resource_size, result


def rva_to_offset(rva, section_list):
    for virtual_address, size, raw_pointer in section_list:
        if virtual_address <= rva < virtual_address + size:
            return rva - virtual_address + raw_pointer
    raise ValueError(f"RVA {rva:#x} lies in no section")


def directory_entries(pe, base, offset):
    named, ids = struct.unpack_from("<HH", pe, base + offset + 12)
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", pe, base + offset + 16 + 8 * i)
        yield name, target


def version_resources(pe):
    """Yields (language id, bytes) for every RT_VERSION resource."""
    resource_rva, _, section_list = sections(pe)
    if resource_rva == 0:
        return
    base = rva_to_offset(resource_rva, section_list)
    for type_id, type_target in directory_entries(pe, base, 0):
        if type_id != RT_VERSION or not type_target & 0x80000000:
            continue
        for _, name_target in directory_entries(pe, base, type_target & 0x7FFFFFFF):
            for language, data_target in directory_entries(pe, base, name_target & 0x7FFFFFFF):
                data_rva, size = struct.unpack_from("<II", pe, base + data_target)
                start = rva_to_offset(data_rva, section_list)
                yield language, pe[start : start + size]


def align4(n):
    return (n + 3) & ~3


def parse_block(data, offset):
    """One VS_VERSIONINFO-style node: returns (key, value bytes, value type, children, end offset)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end : key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[value_start : value_start + value_bytes]
    children = []
    child = align4(value_start + value_bytes)
    while child < end:
        node = parse_block(data, child)
        children.append(node)
        child = align4(node[4])
    return key, value, value_type, children, end


def version_text(ms, ls):
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def read_version_info(data):
    key, value, _, children, _ = parse_block(data, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError(f"root key {key!r}")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", value, 0)
    if signature != 0xFEEF04BD:
        raise ValueError("VS_FIXEDFILEINFO signature missing")
    info = {
        "file version": version_text(file_ms, file_ls),
        "product version": version_text(product_ms, product_ls),
        "tables": {},
        "translations": [],
    }
    for child_key, _, _, grandchildren, _ in children:
        if child_key == "StringFileInfo":
            for table_key, _, _, strings, _ in grandchildren:
                info["tables"][table_key] = {
                    name: text.decode("utf-16-le").rstrip("\0") for name, text, _, _, _ in strings
                }
        elif child_key == "VarFileInfo":
            for var_key, var_value, _, _, _ in grandchildren:
                if var_key == "Translation":
                    for i in range(0, len(var_value) - 3, 4):
                        info["translations"].append(struct.unpack_from("<HH", var_value, i))
    return info


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        pe = f.read()
    resources = list(version_resources(pe))
    if len(resources) != 1:
        print(f"FAIL: {len(resources)} version resources, expected 1")
        return 1
    language, data = resources[0]
    info = read_version_info(data)
    print(f"resource language {language:04X}")
    for name in ("file version", "product version"):
        print(f"{name}: {info[name]}")
    for table, strings in info["tables"].items():
        for name, text in strings.items():
            print(f"{table} {name}: {text!r}")
    print("translations: " + ", ".join(f"{lang:04X} {cp:04X}" for lang, cp in info["translations"]))

    failures = []
    for name, expected in EXPECTED_FIXED.items():
        if info[name] != expected:
            failures.append(f"{name} {info[name]}, expected {expected}")
    if list(info["tables"]) != [EXPECTED_TABLE]:
        failures.append(f"string tables {list(info['tables'])}, expected [{EXPECTED_TABLE!r}]")
    strings = info["tables"].get(EXPECTED_TABLE, {})
    for name, expected in EXPECTED_STRINGS.items():
        if strings.get(name) != expected:
            failures.append(f"{name} {strings.get(name)!r}, expected {expected!r}")
    if info["translations"] != [EXPECTED_TRANSLATION]:
        failures.append(f"translations {info['translations']}, expected [{EXPECTED_TRANSLATION}]")
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("version resource OK")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
