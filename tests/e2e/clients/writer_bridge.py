#!/usr/bin/python3
"""Reads a LibreOffice Writer document for the client tests, through UNO.

    writer_bridge.py PIPE_NAME OUTPUT_FILE

Connects to the LibreOffice started with --accept=pipe,name=PIPE_NAME;urp; (retrying while it
starts), then, every 50 ms, writes the text of the document in front (its paragraphs joined by
newlines, as Writer joins them) to OUTPUT_FILE whenever it changes (written to a temporary file,
then renamed). Runs until LibreOffice goes away. Test data only: nothing here is a person's typing.
"""

import os
import sys
import time

sys.path.append("/usr/lib/python3/dist-packages")
import uno  # noqa: E402  (Debian's python3-uno)


def connect(pipe_name):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    url = f"uno:pipe,name={pipe_name};urp;StarOffice.ComponentContext"
    for _ in range(1200):
        try:
            return resolver.resolve(url)
        except Exception:  # LibreOffice is still starting
            time.sleep(0.1)
    raise SystemExit("writer_bridge: LibreOffice never accepted the connection")


def write_if_changed(path, text, last):
    if text == last.get(path):
        return
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temporary, path)
    last[path] = text


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: writer_bridge.py PIPE_NAME OUTPUT_FILE")
    pipe_name, output = sys.argv[1:]
    context = connect(pipe_name)
    desktop = context.ServiceManager.createInstanceWithContext(
        "com.sun.star.frame.Desktop", context)
    last = {}
    while True:
        try:
            document = desktop.getCurrentComponent()
            if document is None or not hasattr(document, "getText"):
                time.sleep(0.1)
                continue
            write_if_changed(output, document.getText().getString().replace("\r\n", "\n"), last)
        except Exception as error:  # LibreOffice went away, or the document is being replaced
            if "DisposedException" in type(error).__name__ or "Disposed" in str(error):
                return
            if "RuntimeException" in type(error).__name__ and "Binary URP bridge" in str(error):
                return
        time.sleep(0.05)


if __name__ == "__main__":
    main()
