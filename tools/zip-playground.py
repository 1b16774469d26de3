#!/usr/bin/env python3
"""Packs the playground's folder (web/build.mjs writes it) into a release zip
whose files stand in one folder named after the zip, so that unpacking it
anywhere and opening index.html from the disk runs the page.

Usage: zip-playground.py WEB_DIR ZIP (e.g. build/web linemac-playground-1.2.3.zip)"""

import os
import sys
import zipfile


def main():
    web_dir, zip_path = sys.argv[1:3]
    top = os.path.splitext(os.path.basename(zip_path))[0]
    names = sorted(name for name in os.listdir(web_dir) if os.path.isfile(os.path.join(web_dir, name)))
    if "index.html" not in names:
        sys.exit(f"zip-playground: no index.html in {web_dir}")
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name in names:
            archive.write(os.path.join(web_dir, name), f"{top}/{name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
