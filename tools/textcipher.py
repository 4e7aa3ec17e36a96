"""The game's text encryption, read back (Python 3 standard library, and
OpenSSL's libcrypto where the system has it).

The game sends a password as base64 of its UTF-8 text, Triple-DES encrypted
(three keys, EDE) in CBC mode with PKCS #5 padding; the chain starts from the
zero IV encrypted with the key, as core/codecs/TripleDesCbc.cpp does. The key
is the shared setting of app/application/TextEncryptionKey: the environment
variable RO3_TEXT_KEY (48 hexadecimal digits) or else the game's default,
read out of that source file. The key is never printed.

The blocks are worked by libcrypto through ctypes: in C, without the
interpreter lock, so the server's other requests go on meanwhile. Where it
cannot be loaded, the Python cipher below does the same work, byte for byte
(both leave the padding to this module), only slower and holding the lock.

    python3 tools/textcipher.py decrypt [--path P] FORM...   the plain texts' UTF-8 as hex, "-" for no sent form
    python3 tools/textcipher.py encrypt [--path P] TEXT...   the sent forms
    python3 tools/textcipher.py path                         the cipher in use: libcrypto or python
"""

import argparse
import base64
import binascii
import ctypes
import ctypes.util
import functools
import os
import re
import sys

KEY_VARIABLE = "RO3_TEXT_KEY"
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_KEY_SOURCE = os.path.join(HERE, "..", "app", "application", "TextEncryptionKey.cpp")

_IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22, 14, 6,
       64, 56, 48, 40, 32, 24, 16, 8, 57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
       61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
_FP = [40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31, 38, 6, 46, 14, 54, 22, 62, 30,
       37, 5, 45, 13, 53, 21, 61, 29, 36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
       34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25]
_E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
      16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
_P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
      2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]
_PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3,
        60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37,
        29, 21, 13, 5, 28, 20, 12, 4]
_PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
        41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
_SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
_S = [
    [14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13],
    [15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9],
    [10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12],
    [7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14],
    [2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3],
    [12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13],
    [4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12],
    [13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11],
]


def _permute(value, table, width):
    out = 0
    for position in table:
        out = (out << 1) | ((value >> (width - position)) & 1)
    return out


def _round_keys(key):
    permuted = _permute(key, _PC1, 64)
    c, d = permuted >> 28, permuted & 0xFFFFFFF
    keys = []
    for shift in _SHIFTS:
        c = ((c << shift) | (c >> (28 - shift))) & 0xFFFFFFF
        d = ((d << shift) | (d >> (28 - shift))) & 0xFFFFFFF
        keys.append(_permute((c << 28) | d, _PC2, 56))
    return keys


def _feistel(right, round_key):
    mixed = _permute(right, _E, 32) ^ round_key
    out = 0
    for box in range(8):
        six = (mixed >> (42 - 6 * box)) & 0x3F
        out = (out << 4) | _S[box][(((six & 0x20) >> 4) | (six & 1)) * 16 + ((six >> 1) & 0xF)]
    return _permute(out, _P, 32)


def _des(block, round_keys):
    permuted = _permute(block, _IP, 64)
    left, right = permuted >> 32, permuted & 0xFFFFFFFF
    for round_key in round_keys:
        left, right = right, left ^ _feistel(right, round_key)
    return _permute((right << 32) | left, _FP, 64)


class TripleDes:
    """Three-key Triple DES (EDE) on 64-bit blocks held as integers."""

    def __init__(self, key):
        if len(key) != 24:
            raise ValueError("a Triple-DES key has 24 bytes")
        parts = [int.from_bytes(key[i:i + 8], "big") for i in (0, 8, 16)]
        self.keys = [_round_keys(part) for part in parts]

    def encrypt(self, block):
        block = _des(block, self.keys[0])
        block = _des(block, self.keys[1][::-1])
        return _des(block, self.keys[2])

    def decrypt(self, block):
        block = _des(block, self.keys[2][::-1])
        block = _des(block, self.keys[1])
        return _des(block, self.keys[0][::-1])


@functools.lru_cache(maxsize=8)
def _cipher(key):
    """The key schedule of a key, made once."""
    return TripleDes(key)


# The block the game's chains start from, encrypted with the key; other
# users of the engine's chained mode (the multiplexer's packets) start from a
# block of their own.
ZERO_BLOCK = bytes(8)


class PythonBlocks:
    """CBC over whole blocks with the Python cipher (the fallback)."""

    name = "python"

    @staticmethod
    def chain(key, data, encrypt, start=ZERO_BLOCK):
        cipher = _cipher(bytes(key))
        chain = cipher.encrypt(int.from_bytes(start, "big"))
        out = bytearray()
        for at in range(0, len(data), 8):
            block = int.from_bytes(data[at:at + 8], "big")
            if encrypt:
                chain = cipher.encrypt(block ^ chain)
                out += chain.to_bytes(8, "big")
            else:
                out += (cipher.decrypt(block) ^ chain).to_bytes(8, "big")
                chain = block
        return bytes(out)


class LibcryptoBlocks:
    """CBC over whole blocks with libcrypto's DES-EDE3-CBC (OpenSSL 3 keeps it
    in its default provider), its padding off: this module pads and checks."""

    name = "libcrypto"

    def __init__(self, library):
        self.library = library
        pointer = ctypes.c_void_p
        library.EVP_CIPHER_CTX_new.restype = pointer
        library.EVP_CIPHER_CTX_new.argtypes = []
        library.EVP_CIPHER_CTX_free.restype = None
        library.EVP_CIPHER_CTX_free.argtypes = [pointer]
        library.EVP_des_ede3_cbc.restype = pointer
        library.EVP_des_ede3_cbc.argtypes = []
        library.EVP_CipherInit_ex.restype = ctypes.c_int
        library.EVP_CipherInit_ex.argtypes = [pointer, pointer, pointer, ctypes.c_char_p, ctypes.c_char_p,
                                              ctypes.c_int]
        library.EVP_CIPHER_CTX_set_padding.restype = ctypes.c_int
        library.EVP_CIPHER_CTX_set_padding.argtypes = [pointer, ctypes.c_int]
        library.EVP_CipherUpdate.restype = ctypes.c_int
        library.EVP_CipherUpdate.argtypes = [pointer, pointer, ctypes.POINTER(ctypes.c_int), ctypes.c_char_p,
                                             ctypes.c_int]
        library.EVP_CipherFinal_ex.restype = ctypes.c_int
        library.EVP_CipherFinal_ex.argtypes = [pointer, pointer, ctypes.POINTER(ctypes.c_int)]
        self.cipher = library.EVP_des_ede3_cbc()
        if not self.cipher:
            raise OSError("libcrypto has no DES-EDE3-CBC")
        self.first_chains = {}

    def run(self, key, iv, data, encrypt):
        library = self.library
        context = library.EVP_CIPHER_CTX_new()
        if not context:
            raise OSError("libcrypto made no cipher context")
        try:
            out = ctypes.create_string_buffer(len(data) + 16)
            count = ctypes.c_int(0)
            final = ctypes.c_int(0)
            if (library.EVP_CipherInit_ex(context, self.cipher, None, key, iv, 1 if encrypt else 0) != 1
                    or library.EVP_CIPHER_CTX_set_padding(context, 0) != 1
                    or library.EVP_CipherUpdate(context, ctypes.addressof(out), ctypes.byref(count), data,
                                                len(data)) != 1
                    or library.EVP_CipherFinal_ex(context, ctypes.addressof(out) + count.value,
                                                  ctypes.byref(final)) != 1):
                raise OSError("libcrypto refused a Triple-DES step")
            return out.raw[:count.value + final.value]
        finally:
            library.EVP_CIPHER_CTX_free(context)

    def chain(self, key, data, encrypt, start=ZERO_BLOCK):
        key = bytes(key)
        first = self.first_chains.get(key) if start == ZERO_BLOCK else None
        if first is None:
            # The chain starts from the start block encrypted with the key.
            first = self.run(key, bytes(8), bytes(start), True)
            if start == ZERO_BLOCK and len(self.first_chains) < 8:
                self.first_chains[key] = first
        return self.run(key, first, bytes(data), encrypt)


def load_libcrypto():
    """libcrypto's blocks, or None when the library or its cipher cannot be had
    or does not agree with the Python cipher on a known block."""
    names = [ctypes.util.find_library("crypto"), "libcrypto.so.3", "libcrypto.so"]
    for name in names:
        if not name:
            continue
        try:
            blocks = LibcryptoBlocks(ctypes.CDLL(name))
            probe_key = bytes(range(1, 25))
            probe = bytes(range(100, 116))
            if blocks.chain(probe_key, probe, True) == PythonBlocks.chain(probe_key, probe, True):
                return blocks
        except (OSError, AttributeError, ctypes.ArgumentError):
            continue
    return None


_IN_USE = []


def blocks_in_use():
    """libcrypto's blocks where the system has them, else the Python cipher's
    (unless use_python_blocks chose those)."""
    if not _IN_USE:
        _IN_USE.append(load_libcrypto() or PythonBlocks())
    return _IN_USE[0]


def use_python_blocks():
    """The Python cipher from now on, as on a system without libcrypto."""
    _IN_USE[:] = [PythonBlocks()]


def reads_in_c():
    """Whether the blocks are worked by libcrypto (microseconds a password)."""
    return blocks_in_use().name == LibcryptoBlocks.name


def encrypt_bytes(key, plain, blocks=None, start=ZERO_BLOCK):
    """The plain bytes padded (PKCS #5) and encrypted, the chain starting from
    the start block encrypted with the key."""
    pad = 8 - len(plain) % 8
    return (blocks or blocks_in_use()).chain(key, plain + bytes([pad]) * pad, True, start)


def decrypt_bytes(key, data, blocks=None, start=ZERO_BLOCK):
    """The plain bytes, or None for data that is not whole blocks with a good padding."""
    if not data or len(data) % 8:
        return None
    try:
        out = (blocks or blocks_in_use()).chain(key, data, False, start)
    except OSError:
        # libcrypto failed on this call alone: the Python cipher gives the answer.
        out = PythonBlocks.chain(key, data, False, start)
    pad = out[-1]
    if not 1 <= pad <= 8 or any(b != pad for b in out[-pad:]):
        return None
    return bytes(out[:-pad])


def default_key(path=DEFAULT_KEY_SOURCE):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    match = re.search(r"GetDefault\(\)\s*\{.*?Key\{([^}]*)\}", text, re.S)
    values = re.findall(r"0x[0-9a-fA-F]{2}", match.group(1)) if match else []
    if len(values) != 24:
        raise SystemExit("textcipher: no default text key in " + path)
    return bytes(int(value, 16) for value in values)


def shared_key():
    """The key in force: RO3_TEXT_KEY when it holds 48 hexadecimal digits, else the default."""
    text = os.environ.get(KEY_VARIABLE)
    if text is not None:
        if re.fullmatch(r"[0-9a-fA-F]{48}", text):
            return bytes.fromhex(text)
        # Standard output is the server's (its port comes first): the warning goes to standard error.
        sys.stderr.write("textcipher: %s is not 48 hexadecimal digits, the default key is used\n" % KEY_VARIABLE)
    return default_key()


def encrypt_text(key, text, blocks=None):
    """The form the game sends: base64 of the encrypted UTF-8 text."""
    return base64.b64encode(encrypt_bytes(key, text.encode("utf-8"), blocks)).decode("ascii")


def decrypt_text(key, sent, blocks=None):
    """The plain text of a sent form, or None when it is not one."""
    try:
        data = base64.b64decode(sent.encode("ascii"), validate=True)
    except (binascii.Error, UnicodeEncodeError, ValueError):
        return None
    plain = decrypt_bytes(key, data, blocks)
    if plain is None:
        return None
    try:
        return plain.decode("utf-8")
    except UnicodeDecodeError:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("action", choices=["decrypt", "encrypt", "path"])
    parser.add_argument("--path", choices=["auto", "libcrypto", "python"], default="auto",
                        help="the cipher: libcrypto (fails when it cannot be loaded), python, or auto (libcrypto "
                        "where it loads)")
    parser.add_argument("texts", nargs="*")
    arguments = parser.parse_intermixed_args()
    if arguments.path == "python":
        blocks = PythonBlocks()
    elif arguments.path == "libcrypto":
        blocks = load_libcrypto()
        if blocks is None:
            raise SystemExit("textcipher: libcrypto's Triple-DES cannot be loaded")
    else:
        blocks = blocks_in_use()
    if arguments.action == "path":
        print(blocks.name)
        return
    key = shared_key()
    for text in arguments.texts:
        if arguments.action == "encrypt":
            print(encrypt_text(key, text, blocks))
        else:
            plain = decrypt_text(key, text, blocks)
            print("-" if plain is None else plain.encode("utf-8").hex())


if __name__ == "__main__":
    main()
