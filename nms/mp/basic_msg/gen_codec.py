#!/usr/bin/env python3
"""Generates the record codecs of the management classes from the record schema.

Usage: gen_codec.py SCHEMA_DIR INCLUDE_DIR SOURCE_DIR
           write the headers below INCLUDE_DIR/nms and the sources into SOURCE_DIR
       gen_codec.py --list SCHEMA_DIR
           print the generated headers and sources (relative paths, ';'-separated)
       gen_codec.py --qpapi SCHEMA_DIR OUTPUT
           write the XML CLI library's create and set entry points into OUTPUT

Schema (one file per record group, *.def):
    class NUMBER RECORD ENUM_SUFFIX max=N      a class; its record is _mib_RECORD_t
      text "DISPLAY NAME"                      the class's display name (optional)
      KIND [ARG] m_Field [upper=NAME] [max=N] [name] [required] [host] [port]
                                               one field, in wire order
    end
KIND: u64 u32 s32 u16 s16 u8 s8 str mac ipv6 bytearray ip time abstime bitmask
      nodeinst, enum TYPE, chars N, bytes N.  upper= gives an upper-case mask enumerator
      that does not follow the naming rule.  A text field (str, chars) may give the
      longest text a change request sets in it (max=N bytes; else what its kind holds), and
      whether it is a name (name: not only blanks, no tab), a text that must
      not be empty (required: a community, a password) or a host (host: an IPv4 host
      address or a host name); an integer field (u32, u16) may be a port (port: 1..65535).
"""
import os
import re
import sys

KINDS = {
    # kind: (C type, wire bytes of the fixed part, registry kind)
    'u64': ('uint64_t', 8, 'U64'), 'u32': ('uint32_t', 4, 'U32'), 's32': ('int32_t', 4, 'S32'),
    'u16': ('uint16_t', 2, 'U16'), 's16': ('int16_t', 2, 'S16'), 'u8': ('uint8_t', 1, 'U8'),
    's8': ('int8_t', 1, 'S8'), 'str': ('const char*', 4, 'Text'),
    'mac': ('NmsMacAddress_t', 6, 'Mac'), 'ipv6': ('NmsIpv6Address_t', 16, 'Ipv6'),
    'bytearray': ('NmsByteArray_t', 4, 'ByteArray'), 'ip': ('NmsIpAddress_t', 4, 'IpAddress'),
    'time': ('NmsTime_t', 4, 'Time'), 'abstime': ('NmsAbsTime_t', 4, 'AbsTime'),
    'bitmask': ('NmsBitmask_t', 4, 'Bitmask'), 'nodeinst': ('CommNodeInstance_t', 4, 'NodeInstance'),
    'enum': (None, 4, 'Enum'), 'chars': ('char', None, 'Chars'), 'bytes': ('uint8_t', None, 'Bytes'),
}


class Field:
    def __init__(self, kind, arg, name, upper, index, limit=0, rules=()):
        self.kind, self.arg, self.name, self.index = kind, arg, name, index
        self.limit, self.rules = limit, rules
        self.short = name[2:] if name.startswith('m_') else name
        self.upper_override = upper
        # Fields from 64 on share bit 32 + (i mod 32).
        self.bit = index if index < 64 else 32 + index % 32

    def ctype(self):
        if self.kind == 'enum':
            return self.arg
        return KINDS[self.kind][0]

    def decl(self):
        if self.kind in ('chars', 'bytes'):
            return '%s %s[%d];' % (self.ctype(), self.name, self.arg)
        return '%s %s;' % (self.ctype(), self.name)

    def wire(self):
        return self.arg if self.kind in ('chars', 'bytes') else KINDS[self.kind][1]


class Cls:
    def __init__(self, num, name, suffix, maxrec, group):
        self.num, self.name, self.suffix, self.max, self.group = num, name, suffix, maxrec, group
        self.text = None
        self.fields = []

    @property
    def struct(self):
        return '_mib_%s_t' % self.name

    def upper_name(self, f):
        if f.upper_override:
            return f.upper_override
        s = ''.join('_' + ch if ch.isupper() else ch.upper() for ch in f.short)
        return 'M_' + self.name.upper() + s

    def own_name(self, f):
        return 'M_' + self.name.upper() + '_' + f.short


def parse(schema_dir):
    classes = []
    groups = []
    for fn in sorted(os.listdir(schema_dir)):
        if not fn.endswith('.def'):
            continue
        group = fn[:-4]
        groups.append(group)
        cur = None
        for lineno, raw in enumerate(open(os.path.join(schema_dir, fn)), 1):
            line = raw.strip()
            where = '%s:%d' % (fn, lineno)
            if not line or line.startswith('#'):
                continue
            words = line.split()
            if words[0] == 'class':
                m = re.match(r'class (\d+) (\w+) (\w+) max=(\d+)$', line)
                if not m or cur:
                    sys.exit('%s: bad class line' % where)
                cur = Cls(int(m.group(1)), m.group(2), m.group(3), int(m.group(4)), group)
            elif words[0] == 'end':
                if not cur:
                    sys.exit('%s: end without class' % where)
                classes.append(cur)
                cur = None
            elif words[0] == 'text':
                m = re.match(r'text "(.*)"$', line)
                if not m or not cur:
                    sys.exit('%s: bad text line' % where)
                cur.text = m.group(1)
            else:
                if not cur or words[0] not in KINDS:
                    sys.exit('%s: bad field line' % where)
                kind = words[0]
                rest = words[1:]
                arg = None
                if kind == 'enum':
                    arg = rest.pop(0)
                elif kind in ('chars', 'bytes'):
                    arg = int(rest.pop(0))
                name = rest.pop(0)
                upper = None
                limit = 0
                rules = []
                for r in rest:
                    if r.startswith('upper='):
                        upper = r[6:]
                    elif r.startswith('max=') and kind in ('str', 'chars'):
                        limit = int(r[4:])
                    elif r in ('name', 'required', 'host') and kind in ('str', 'chars'):
                        rules.append(r)
                    elif r == 'port' and kind in ('u32', 'u16'):
                        rules.append(r)
                    else:
                        sys.exit('%s: bad field option %s' % (where, r))
                cur.fields.append(Field(kind, arg, name, upper, len(cur.fields), limit, tuple(rules)))
        if cur:
            sys.exit('%s: class %d not ended' % (fn, cur.num))
    classes.sort(key=lambda c: c.num)
    nums = [c.num for c in classes]
    if len(set(nums)) != len(nums):
        sys.exit('duplicate class number')
    return classes, groups


class Enum:
    def __init__(self, name, fallback, group):
        self.name, self.fallback, self.group = name, fallback, group
        self.values = []  # (value, enumerator or None, text or None)

    @property
    def has_text(self):
        return self.fallback is not None or any(t is not None for _, _, t in self.values)


def parse_enums(schema_dir):
    enums = []
    d = os.path.join(schema_dir, 'enums')
    if not os.path.isdir(d):
        return enums
    for fn in sorted(os.listdir(d)):
        if not fn.endswith('.def'):
            continue
        cur = None
        for lineno, raw in enumerate(open(os.path.join(d, fn)), 1):
            line = raw.rstrip('\n')
            where = 'enums/%s:%d' % (fn, lineno)
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            m = re.match(r'^enum (\w+)(?: fallback="(.*)")?$', line)
            if m:
                if cur:
                    sys.exit('%s: enum not ended' % where)
                cur = Enum(m.group(1), m.group(2), fn[:-4])
                continue
            if line.strip() == 'end':
                if not cur:
                    sys.exit('%s: end without enum' % where)
                enums.append(cur)
                cur = None
                continue
            m = re.match(r'^\s+(-?\d+) (\w+|-)(?: "(.*)")?$', line)
            if not m or not cur:
                sys.exit('%s: bad value line' % where)
            cur.values.append((int(m.group(1)), None if m.group(2) == '-' else m.group(2), m.group(3)))
    names = [e.name for e in enums]
    if len(set(names)) != len(names):
        sys.exit('duplicate enumeration')
    enumerators = [v[1] for e in enums for v in e.values if v[1]]
    if len(set(enumerators)) != len(enumerators):
        sys.exit('duplicate enumerator')
    return enums


def outputs(classes, groups):
    headers = ['nms/nms_class_types.h', 'nms/nms_enum_types.h', 'nms/nms_all_mibs.h']
    headers += ['nms/nms_%s_mib.h' % c.name for c in classes]
    headers += ['nms/nms_enum_texts.h']
    sources = ['nms_class_table.cc', 'nms_class_texts.cc', 'nms_registry_table.cc',
               'nms_enum_texts.cc']
    sources += ['nms_codec_%s.cc' % g for g in groups]
    return headers, sources


GEN_NOTE = '/* Generated by gen_codec.py from the record schema; do not edit. */\n'


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        if open(path).read() == text:
            return
    except OSError:
        pass
    with open(path, 'w') as fh:
        fh.write(text)


def cstr(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def gen_class_types(classes):
    out = [GEN_NOTE, '#ifndef QUOR_NMS_NMS_CLASS_TYPES_H\n#define QUOR_NMS_NMS_CLASS_TYPES_H\n\n']
    out.append('#include "nms/nms_base.h"\n\ntypedef enum NmsClassType_t NMS_ENUM_BASE {\n')
    for c in classes:
        out.append('    NMS_CLASS_TYPE_%s = %d,\n' % (c.suffix, c.num))
    last = max(c.num for c in classes) + 1
    out.append('    /* Marks the absence of a class; it has no record. */\n')
    out.append('    NMS_CLASS_TYPE_NO_ENTRY = %d\n} NmsClassType_t;\n\n' % last)
    out.append('#define NMS_CLASS_COUNT %d\n\n#endif\n' % len(classes))
    return ''.join(out)


def gen_enum_types(classes, enums):
    defined = {e.name for e in enums}
    others = sorted({f.arg for c in classes for f in c.fields if f.kind == 'enum'} - defined)
    out = [GEN_NOTE, '/* Enumerations of record fields: 4-byte integers on the wire. */\n',
           '#ifndef QUOR_NMS_NMS_ENUM_TYPES_H\n#define QUOR_NMS_NMS_ENUM_TYPES_H\n\n',
           '#include "nms/nms_base.h"\n\n']
    for e in enums:
        named = [(v, n) for v, n, _ in e.values if n]
        if not named:
            # Values without enumerators: an empty enumeration in C++, an integer in C.
            out.append('#ifdef __cplusplus\ntypedef enum %s NMS_ENUM_BASE {} %s;\n#else\n'
                       'typedef int32_t %s;\n#endif\n\n' % (e.name, e.name, e.name))
            continue
        out.append('typedef enum %s NMS_ENUM_BASE {\n' % e.name)
        out.append(',\n'.join('    %s = %d' % (n, v) for v, n in named))
        out.append('\n} %s;\n\n' % e.name)
    for n in others:
        out.append('typedef int32_t %s;\n' % n)
    out.append('\n#endif\n')
    return ''.join(out)


def gen_enum_texts_header(enums):
    out = [GEN_NOTE, '/* Display texts of the enumerations (user space only). */\n',
           '#ifndef QUOR_NMS_NMS_ENUM_TEXTS_H\n#define QUOR_NMS_NMS_ENUM_TEXTS_H\n\n',
           '#include "nms/nms_enum_types.h"\n\n#if defined(__cplusplus) && !defined(QUOR_KERNEL)\n']
    for e in enums:
        if e.has_text:
            out.append('const char* ToString(%s value);\n' % e.name)
    out.append('#endif\n\n#endif\n')
    return ''.join(out)


def gen_enum_texts(enums):
    out = [GEN_NOTE, '#include "nms/nms_enum_texts.h"\n#include "nms/nms_registry.h"\n\n']
    for e in enums:
        if not e.has_text:
            continue
        out.append('const char* ToString(%s value) {\n    switch ((int32_t)value) {\n' % e.name)
        for v, n, t in e.values:
            if t is not None:
                out.append('        case %d:\n            return %s;\n' % (v, cstr(t)))
        fb = cstr(e.fallback) if e.fallback is not None else 'nullptr'
        out.append('        default:\n            return %s;\n    }\n}\n\n' % fb)
    out.append('namespace Quor::Nms {\n\nnamespace {\n\n')
    for e in enums:
        out.append('const EnumValue k%sValues[] = {\n' % e.name)
        for v, n, t in e.values:
            out.append('    {%d, %s, %s},\n' % (v, cstr(n) if n else 'nullptr',
                                              cstr(t) if t is not None else 'nullptr'))
        out.append('};\n')
    out.append('\n}  // namespace\n\nextern const EnumInfo kEnumTable[] = {\n')
    for e in enums:
        fn = ('[](int32_t v) -> const char* { return ToString(static_cast<%s>(v)); }' % e.name
              if e.has_text else 'nullptr')
        out.append('    {%s, %s, k%sValues, %d, %s},\n' % (
            cstr(e.name), cstr(e.fallback) if e.fallback is not None else 'nullptr', e.name,
            len(e.values), fn))
    out.append('};\n\nextern const size_t kEnumCount = sizeof(kEnumTable) / sizeof(kEnumTable[0]);\n\n')
    out.append('}  // namespace Quor::Nms\n')
    return ''.join(out)


def mask_literal(bit):
    return '0x%XULL' % (1 << bit)


def gen_mib_header(c):
    guard = 'QUOR_NMS_NMS_%s_MIB_H' % c.name.upper()
    out = [GEN_NOTE, '#ifndef %s\n#define %s\n\n' % (guard, guard),
           '#include "nms/nms_buffer.h"\n#include "nms/nms_enums.h"\n#include "nms/nms_msg_io.h"\n\n']
    out.append('/* Class %d NMS_CLASS_TYPE_%s. */\n' % (c.num, c.suffix))
    out.append('typedef struct NMS_PACKED %s {\n    uint64_t m_FieldMask;\n' % c.struct)
    for f in c.fields:
        out.append('    %s\n' % f.decl())
    out.append('} %s;\n\n' % c.struct)
    out.append('enum {\n')
    seen = set()
    for f in c.fields:
        for n in (c.upper_name(f), c.own_name(f)):
            if n in seen:
                continue
            seen.add(n)
            out.append('    %s = %s,\n' % (n, mask_literal(f.bit)))
    out.append('};\n\n')
    out.append('NMS_EXTERN_C_BEGIN\n')
    s, n = c.struct, c.name
    out.append('int nms_msg_%s_write(_nms_buffer_t* buf, const %s* rec);\n' % (n, s))
    out.append('void nms_msg_%s_read(_nms_buffer_t* buf, %s* rec);\n' % (n, s))
    out.append('int %s_write_to_msg(_nms_buffer_t* buf, const %s* rec, _nms_message_header_t* hdr);\n' % (n, s))
    out.append('void %s_read_from_msg(_nms_buffer_t* buf, %s* rec);\n' % (n, s))
    out.append('int nms_msg_%s_match(const %s* rec, const %s* filter);\n' % (n, s, s))
    out.append('void nms_msg_%s_update(const %s* src, %s* dst);\n' % (n, s, s))
    out.append('NMS_EXTERN_C_END\n\n#endif\n')
    return ''.join(out)


def write_stmt(f):
    r = 'rec->' + f.name
    k = f.kind
    if k == 'u64':
        return 'w.U64(%s)' % r
    if k in ('u32', 's32', 'ip', 'time', 'abstime', 'bitmask', 'enum'):
        return 'w.U32((uint32_t)%s)' % r
    if k == 'nodeinst':
        return 'w.U32((uint32_t)(int32_t)%s)' % r
    if k in ('u16', 's16'):
        return 'w.U16((uint16_t)%s)' % r
    if k in ('u8', 's8'):
        return 'w.U8((uint8_t)%s)' % r
    if k == 'str':
        return 'w.Text(%s)' % r
    if k == 'mac':
        return 'w.Raw(%s.data, 6)' % r
    if k == 'ipv6':
        return 'w.Raw(%s.data, 16)' % r
    if k == 'bytearray':
        return 'w.Bytes(%s.m_Buf, %s.m_Length)' % (r, r)
    if k in ('chars', 'bytes'):
        return 'w.Raw(%s, %d)' % (r, f.arg)
    raise ValueError(k)


def read_stmt(f):
    r = 'rec->' + f.name
    k = f.kind
    t = f.ctype()
    if k == 'u64':
        return '%s = rd.U64();' % r
    if k in ('u32', 's32', 'ip', 'time', 'abstime', 'bitmask', 'enum'):
        return '%s = (%s)rd.U32();' % (r, t)
    if k == 'nodeinst':
        return '%s = (CommNodeInstance_t)(uint16_t)rd.U32();' % r
    if k in ('u16', 's16'):
        return '%s = (%s)rd.U16();' % (r, t)
    if k in ('u8', 's8'):
        return '%s = (%s)rd.U8();' % (r, t)
    if k == 'str':
        return '%s = rd.Text();' % r
    if k == 'mac':
        return 'rd.Raw(%s.data, 6);' % r
    if k == 'ipv6':
        return 'rd.Raw(%s.data, 16);' % r
    if k == 'bytearray':
        return '%s.m_Length = rd.Bytes(%s.m_Buf);' % (r, r)
    if k in ('chars', 'bytes'):
        return 'rd.Raw(%s, %d);' % (r, f.arg)
    raise ValueError(k)


def is_scalar(f):
    return f.kind not in ('str', 'mac', 'ipv6', 'bytearray', 'chars', 'bytes')


def gen_codec(group, classes):
    out = [GEN_NOTE, '#include "nms/nms_all_mibs.h"\n#include "nms_buffer_ops.h"\n\n',
           '#include <stddef.h>\n\nusing namespace nmsbuf;\n\n',
           '#define NMS_FIELD_AT(rec, type, field) ((const char*)(rec) + offsetof(type, field))\n\n',
           'extern "C" {\n']
    for c in classes:
        s, n = c.struct, c.name
        out.append('\n/* Class %d %s. */\n\n' % (c.num, n))
        out.append('int nms_msg_%s_write(_nms_buffer_t* buf, const %s* rec) {\n' % (n, s))
        out.append('    Writer w(buf);\n    w.U64(rec->m_FieldMask);\n')
        for f in c.fields:
            out.append('    %s;\n' % write_stmt(f))
        out.append('    /* A record that does not fit leaves the buffer as it was. */\n')
        out.append('    return w.Finish(buf);\n}\n\n')
        out.append('void nms_msg_%s_read(_nms_buffer_t* buf, %s* rec) {\n' % (n, s))
        out.append('    Reader rd(buf);\n    rec->m_FieldMask = rd.U64();\n')
        for f in c.fields:
            out.append('    %s\n' % read_stmt(f))
        out.append('    rd.Finish(buf);\n}\n\n')
        out.append('int %s_write_to_msg(_nms_buffer_t* buf, const %s* rec, _nms_message_header_t* hdr) {\n' % (n, s))
        out.append('    const uint32_t pos = buf->m_OutPos;\n    const uint32_t size = buf->m_Size;\n')
        out.append('    if (!nms_msg_hdr_write(buf, hdr)) {\n        return 0;\n    }\n')
        out.append('    if (!nms_msg_%s_write(buf, rec)) {\n' % n)
        out.append('        buf->m_OutPos = pos;\n        buf->m_Size = size;\n        return 0;\n    }\n')
        out.append('    return 1;\n}\n\n')
        out.append('void %s_read_from_msg(_nms_buffer_t* buf, %s* rec) { nms_msg_%s_read(buf, rec); }\n\n' % (n, s, n))
        out.append('int nms_msg_%s_match(const %s* rec, const %s* filter) {\n' % (n, s, s))
        out.append('    const uint64_t mask = filter->m_FieldMask;\n')
        for f in c.fields:
            sel = '(mask & %s)' % mask_literal(f.bit)
            if f.kind == 'str':
                cond = '!TextEqual(rec->%s, filter->%s)' % (f.name, f.name)
            elif is_scalar(f):
                cond = 'rec->%s != filter->%s' % (f.name, f.name)
            else:
                cond = ('NMS_MEMCMP(NMS_FIELD_AT(rec, %s, %s), NMS_FIELD_AT(filter, %s, %s), sizeof(rec->%s)) != 0'
                        % (s, f.name, s, f.name, f.name))
            out.append('    if (%s && %s) {\n        return 0;\n    }\n' % (sel, cond))
        out.append('    return 1;\n}\n\n')
        out.append('void nms_msg_%s_update(const %s* src, %s* dst) {\n' % (n, s, s))
        out.append('    const uint64_t mask = src->m_FieldMask;\n')
        for f in c.fields:
            sel = '(mask & %s)' % mask_literal(f.bit)
            if f.kind in ('chars', 'bytes'):
                stmt = ('NMS_MEMCPY((char*)dst + offsetof(%s, %s), NMS_FIELD_AT(src, %s, %s), %d);'
                        % (s, f.name, s, f.name, f.arg))
            else:
                stmt = 'dst->%s = src->%s;' % (f.name, f.name)
            out.append('    if (%s) {\n        %s\n    }\n' % (sel, stmt))
        out.append('}\n')
    out.append('\n}  // extern "C"\n')
    return ''.join(out)


def gen_class_table(classes):
    out = [GEN_NOTE, '#include "nms/nms_enums.h"\n\n',
           '/* Records of each class that one message may carry; 0 where no class exists. */\n',
           'static const uint8_t kMaxRecords[NMS_CLASS_TYPE_NO_ENTRY] = {\n']
    by = {c.num: c for c in classes}
    for i in range(max(by) + 1):
        out.append('    %d,\n' % (by[i].max if i in by else 0))
    out.append('};\n\n')
    out.append('extern "C" int32_t GetMaxRecordsInMsg(NmsClassType_t class_type) {\n')
    out.append('    uint32_t c = (uint32_t)class_type;\n')
    out.append('    if (c >= NMS_CLASS_TYPE_NO_ENTRY || kMaxRecords[c] == 0) {\n        return 1;\n    }\n')
    out.append('    return kMaxRecords[c];\n}\n')
    return ''.join(out)


def gen_class_texts(classes):
    out = [GEN_NOTE, '#include "nms/nms_enums.h"\n\n', 'const char* ToString(NmsClassType_t value) {\n',
           '    switch (value) {\n']
    for c in classes:
        if c.text is not None:
            out.append('        case NMS_CLASS_TYPE_%s:\n            return %s;\n' % (c.suffix, cstr(c.text)))
    out.append('        case NMS_CLASS_TYPE_NO_ENTRY:\n            return "NO ENTRY";\n')
    out.append('        default:\n            return "OTHER CLASS TYPE";\n    }\n}\n')
    return ''.join(out)


def gen_registry(classes):
    out = [GEN_NOTE, '#include "nms/nms_all_mibs.h"\n#include "nms/nms_registry.h"\n\n#include <stddef.h>\n\n',
           'namespace Quor::Nms {\n\nnamespace {\n\n']
    for c in classes:
        s = c.struct
        out.append('const FieldInfo k%sFields[] = {\n' % c.name)
        for f in c.fields:
            kind = KINDS[f.kind][2]
            tname = f.ctype() if f.kind not in ('chars', 'bytes') else '%s[%d]' % (f.ctype(), f.arg)
            count = f.arg if f.kind in ('chars', 'bytes') else 0
            rules = ' | '.join('kRule%s' % r.capitalize() for r in f.rules) or '0'
            out.append('    {%s, %s, FieldKind::%s, %s, %d, offsetof(%s, %s), sizeof(%s::%s), %d, %d, %d, %s, %s, %s, %d, %s},\n' % (
                cstr(f.name), cstr(f.short), kind, cstr(tname), f.index, s, f.name, s, f.name, count,
                f.wire(), f.bit, mask_literal(f.bit), cstr(c.upper_name(f)), cstr(c.own_name(f)),
                f.limit, rules))
        out.append('};\n\n')
    out.append('}  // namespace\n\n')
    out.append('extern const ClassInfo kClassTable[] = {\n')
    for c in classes:
        s, n = c.struct, c.name
        empty = 8 + sum(f.wire() for f in c.fields)
        out.append('    {%d, %s, %s, %s, %s, sizeof(%s), %d, %d, k%sFields, %d,\n' % (
            c.num, cstr(n), cstr('NMS_CLASS_TYPE_' + c.suffix), cstr(s),
            cstr(c.text) if c.text is not None else 'nullptr', s, empty, c.max, n, len(c.fields)))
        out.append('     [](_nms_buffer_t* b, const void* r) { return nms_msg_%s_write(b, static_cast<const %s*>(r)); },\n' % (n, s))
        out.append('     [](_nms_buffer_t* b, void* r) { nms_msg_%s_read(b, static_cast<%s*>(r)); },\n' % (n, s))
        out.append('     [](const void* r, const void* f) { return nms_msg_%s_match(static_cast<const %s*>(r), static_cast<const %s*>(f)); },\n' % (n, s, s))
        out.append('     [](const void* s, void* d) { nms_msg_%s_update(static_cast<const %s*>(s), static_cast<%s*>(d)); }},\n' % (n, s, s))
    out.append('};\n\nextern const size_t kClassCount = sizeof(kClassTable) / sizeof(kClassTable[0]);\n\n')
    out.append('}  // namespace Quor::Nms\n')
    return ''.join(out)


def gen_qpapi(classes):
    """The XML CLI library's entry points: one create per class and one set per field,
    thin wrappers over the library's generic create and set."""
    out = [GEN_NOTE, '#include "qpapi_generic.h"\n\n#define QPAPI_EXPORT extern "C" '
           '__attribute__((visibility("default")))\n\n']
    for c in classes:
        out.append('QPAPI_EXPORT int %s_create(XShellRequestSet* set, int32_t op, uint16_t session, '
                   'uint16_t transaction, uint16_t start, uint16_t end, uint16_t, int32_t batch, '
                   'int*, char**) {\n    return QpapiCreate(%d, set, op, session, transaction, start, '
                   'end, batch);\n}\n' % (c.name, c.num))
        for f in c.fields:
            out.append('QPAPI_EXPORT int %s_%s_set(const char* text, XShellRequestSet* set) {\n'
                       '    return QpapiSet(%d, %d, text, set);\n}\n' % (c.name, f.short, c.num, f.index))
    return ''.join(out)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--qpapi':
        classes, _ = parse(sys.argv[2])
        write(sys.argv[3], gen_qpapi(classes))
        return
    if len(sys.argv) == 3 and sys.argv[1] == '--list':
        classes, groups = parse(sys.argv[2])
        headers, sources = outputs(classes, groups)
        print(';'.join(headers) + '|' + ';'.join(sources))
        return
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    classes, groups = parse(sys.argv[1])
    enums = parse_enums(sys.argv[1])
    inc, src = sys.argv[2], sys.argv[3]
    for c in classes:
        names = set()
        for f in c.fields:
            if f.name in names:
                sys.exit('class %d: field %s twice' % (c.num, f.name))
            names.add(f.name)
    write(os.path.join(inc, 'nms/nms_class_types.h'), gen_class_types(classes))
    write(os.path.join(inc, 'nms/nms_enum_types.h'), gen_enum_types(classes, enums))
    write(os.path.join(inc, 'nms/nms_enum_texts.h'), gen_enum_texts_header(enums))
    write(os.path.join(src, 'nms_enum_texts.cc'), gen_enum_texts(enums))
    allh = [GEN_NOTE, '#ifndef QUOR_NMS_NMS_ALL_MIBS_H\n#define QUOR_NMS_NMS_ALL_MIBS_H\n\n']
    for c in classes:
        write(os.path.join(inc, 'nms/nms_%s_mib.h' % c.name), gen_mib_header(c))
        allh.append('#include "nms/nms_%s_mib.h"\n' % c.name)
    allh.append('\n#endif\n')
    write(os.path.join(inc, 'nms/nms_all_mibs.h'), ''.join(allh))
    for g in groups:
        write(os.path.join(src, 'nms_codec_%s.cc' % g), gen_codec(g, [c for c in classes if c.group == g]))
    write(os.path.join(src, 'nms_class_table.cc'), gen_class_table(classes))
    write(os.path.join(src, 'nms_class_texts.cc'), gen_class_texts(classes))
    write(os.path.join(src, 'nms_registry_table.cc'), gen_registry(classes))


if __name__ == '__main__':
    main()
