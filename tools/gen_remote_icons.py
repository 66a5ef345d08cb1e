#!/usr/bin/env python3
"""Writes the remote-type and storage-provider icons under assets/images/remote_icons/.

Every icon is the same simple tile: a rounded square in one colour of a fixed
palette with a short white label, so the set stays consistent. The local disk
gets a drive glyph instead of a label. Run from the source root; the output is
committed, so the build does not need Python. It also writes the resource
file of the widget library that embeds them.
"""
import os
import zlib

OUT = os.path.join("assets", "images", "remote_icons")

# file name (without .svg) -> label
ICONS = {
    "Alias": "AL", "AzureBlob": "AZB", "AzureFile": "AZF", "b2": "B2", "Box": "BOX",
    "Cache": "CA", "chunker": "CH", "Combine": "CB", "Compress": "CP", "crypt": "CR",
    "GoogleDrive": "GD", "Dropbox": "DB", "filefabric": "FF", "1Fichier": "1F",
    "filescom": "FC", "FTP": "FTP", "gofile": "GF", "GoogleStorage": "GCS",
    "GooglePhotos": "GP", "Hasher": "HS", "hdfs": "HD", "HiDrive": "HI", "HTTP": "WEB",
    "icloud": "IC", "imagekit": "IK", "InternetArchive": "IA", "Jottacloud": "JC",
    "Koofr": "KO", "Linkbox": "LB", "local": None, "Mailru": "MR", "MEGA": "MG",
    "memory": "MEM", "netstorage": "NS", "OneDrive": "OD", "OpenDrive": "OP",
    "oracleobjectstorage": "OCI", "pCloud": "PC", "PikPak": "PP", "pixeldrain": "PD",
    "premiumize": "PM", "protondrive": "PT", "putio": "PIO", "qingstor": "QS",
    "Quatrix": "QX", "S3": "S3", "Seafile": "SF", "SFTP": "SSH", "Citrix": "SH",
    "Sia": "SIA", "SMB": "SMB", "Storj": "ST", "sugar": "SS", "Swift": "SW",
    "ulozto": "UL", "union": "UN", "uptobox": "UB", "WebDAV": "DAV", "Yandex_Disk": "YD",
    "Zoho": "ZO",
    # storage providers of s3 and koofr remotes
    "AWS": "AWS", "Alibaba": "ALI", "arvancloud": "AR", "Ceph": "CE", "ChinaMobile": "CM",
    "cloudflare": "CF", "DigitalOcean": "DO", "Dreamhost": "DH", "googleStorage": "GCS",
    "Huawei": "HW", "ibmcos": "IBM", "idrive": "IDE", "IONOS": "IO", "Leviia": "LV",
    "Liara": "LI", "Linode": "LN", "Seagate": "LC", "Magalu": "MA", "MINIO": "MIN",
    "Netease": "NE", "Petabox": "PB", "Kodo": "QN", "RackCorp": "RC", "Rclone": "RCL",
    "Scaleway": "SC", "SeaweedFS": "SW", "StackPath": "SP", "Synology": "SY",
    "Tencent": "TC", "Wasabi": "WA",
}

PALETTE = ["#1E88E5", "#43A047", "#E53935", "#8E24AA", "#FB8C00", "#00897B",
           "#3949AB", "#6D4C41", "#D81B60", "#546E7A", "#7CB342", "#00ACC1"]

TILE = ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">\n'
        '  <rect x="2" y="2" width="60" height="60" rx="12" ry="12" fill="{color}"/>\n{body}</svg>\n')


def label_body(label):
    size = {1: 30, 2: 26, 3: 20}.get(len(label), 18)
    return ('  <text x="32" y="32" dy="0.35em" text-anchor="middle" font-family="DejaVu Sans, Arial, sans-serif" '
            'font-weight="bold" font-size="%d" fill="#FFFFFF">%s</text>\n' % (size, label))


DRIVE = ('  <rect x="12" y="22" width="40" height="22" rx="4" ry="4" fill="none" stroke="#FFFFFF" stroke-width="3"/>\n'
         '  <line x1="18" y1="36" x2="34" y2="36" stroke="#FFFFFF" stroke-width="3" stroke-linecap="round"/>\n'
         '  <circle cx="44" cy="36" r="2.5" fill="#FFFFFF"/>\n')


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, label in sorted(ICONS.items()):
        color = "#607D8B" if label is None else PALETTE[zlib.crc32(name.encode()) % len(PALETTE)]
        body = DRIVE if label is None else label_body(label)
        with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(TILE.format(color=color, body=body))
    # The widget library embeds them; its resource file lists every icon.
    qrc = os.path.join("src", "ui", "view", "remote", "remote_icons.qrc")
    with open(qrc, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/assets/images/remote_icons">\n')
        for name in sorted(n + ".svg" for n in ICONS):
            f.write('    <file alias="%s">../../../../assets/images/remote_icons/%s</file>\n' % (name, name))
        f.write('  </qresource>\n</RCC>\n')
    print("wrote %d icons to %s and %s" % (len(ICONS), OUT, qrc))


if __name__ == "__main__":
    main()
