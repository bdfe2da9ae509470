#!/usr/bin/env python3
"""Has a second compiler read every C and C++ source: clang, for the same
32-bit Windows target, with the mingw-w64 headers and the libstdc++ headers of
the toolchain that builds the program, checks syntax and types and warns as
-Wall -Wextra say. Any warning or error fails the check.

Usage: check-clang.py BUILD_DIR CXX_COMPILER

Each file is read with the defines, include folders and language options of
its own compile command (BUILD_DIR/compile_commands.json). Every C or C++
file of the source tree must be read, as a compiled file or as a header one
of them includes.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

TARGET = "--target=i686-w64-mingw32"
# gcc's options that clang does not know; it would warn about them.
GCC_ONLY = {"-fno-tree-loop-distribute-patterns"}
SOURCE_SUFFIXES = (".c", ".cpp", ".h")


def fail(message):
    print("check-clang: " + message, file=sys.stderr)
    sys.exit(1)


def libstdcxx_folders(cxx):
    """The libstdc++ header folders that the toolchain's C++ compiler searches,
    in its order. clang cannot find them itself: it does not take the
    toolchain's version folder ("12-posix") for a version."""
    run = subprocess.run([cxx, "-E", "-x", "c++", "-", "-v"], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    lines = run.stderr.splitlines()
    try:
        first = lines.index("#include <...> search starts here:") + 1
        last = lines.index("End of search list.")
    except ValueError:
        fail(f"{cxx} did not list its include folders")
    folders = [os.path.normpath(line.strip()) for line in lines[first:last]]
    folders = [f for f in folders if "/include/c++" in f]
    if not folders:
        fail(f"{cxx} searches no libstdc++ header folder")
    return folders


def clang_arguments(entry):
    """The compile command's own options, without its output and its input."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = []
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif arg in ("-c", "-MD", "-MMD") or arg in GCC_ONLY or arg == entry["file"]:
            pass
        else:
            kept.append(arg)
    return kept


def project_sources(root):
    """The source tree's C and C++ files: git's tracked ones in a checkout,
    else every one outside the build folders."""
    patterns = ["*" + suffix for suffix in SOURCE_SUFFIXES]
    git = subprocess.run(["git", "-C", root, "ls-files", "-z", "--"] + patterns, capture_output=True)
    if git.returncode == 0:
        paths = [os.path.join(root, n) for n in git.stdout.decode().split("\0") if n]
        # A tracked file deleted in the working tree is not there to read.
        return {os.path.realpath(p) for p in paths if os.path.isfile(p)}
    found = set()
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith("build") and d != ".git"]
        found.update(os.path.realpath(os.path.join(folder, f)) for f in files if f.endswith(SOURCE_SUFFIXES))
    return found


def read_dependencies(path):
    """The files a make-style dependency file names."""
    with open(path) as f:
        text = f.read().replace("\\\n", " ")
    _, _, files = text.partition(": ")
    # Spaces inside names are escaped with a backslash.
    return [name.replace("\\ ", " ") for name in re.findall(r"(?:\\ |\S)+", files)]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    build, cxx = sys.argv[1], sys.argv[2]
    root = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    for tool in ("clang", "clang++"):
        if not shutil.which(tool):
            fail(f"{tool} is missing; scripts/setup.sh installs it")
    try:
        with open(os.path.join(build, "compile_commands.json")) as f:
            entries = [e for e in json.load(f) if e["file"].endswith((".c", ".cpp"))]
    except OSError as error:
        fail(f"no compile commands in {build}: {error}")

    cxx_includes = ["-nostdinc++"]
    for folder in libstdcxx_folders(cxx):
        cxx_includes += ["-isystem", folder]
    version = subprocess.run(["clang", "--version"], capture_output=True, text=True).stdout.splitlines()[0]

    with tempfile.TemporaryDirectory() as scratch:

        def check(numbered):
            number, entry = numbered
            is_cxx = entry["file"].endswith(".cpp")
            # The dependency file tells which of our headers clang read.
            deps = os.path.join(scratch, f"{number}.d")
            command = ["clang++" if is_cxx else "clang", TARGET, "-fsyntax-only", "-Wall", "-Wextra"]
            command += ["-MMD", "-MF", deps] + (cxx_includes if is_cxx else [])
            command += clang_arguments(entry) + [entry["file"]]
            run = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
            read = []
            if os.path.exists(deps):
                read = [os.path.realpath(os.path.join(entry["directory"], n)) for n in read_dependencies(deps)]
            return entry["file"], run.returncode, run.stdout + run.stderr, read

        with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
            results = list(pool.map(check, enumerate(entries)))

    failed = 0
    compiled = {os.path.realpath(e["file"]) for e in entries}
    read = set(compiled)
    for file, code, output, dependencies in results:
        read.update(dependencies)
        if code != 0 or output:
            failed += 1
            sys.stderr.write(output if output else f"{file}: clang ended with exit code {code}\n")
    sources = project_sources(root)
    unread = sorted(sources - read)
    for file in unread:
        print(f"check-clang: {os.path.relpath(file, root)} is neither compiled nor included by a compiled file",
              file=sys.stderr)
    if failed or unread:
        fail(f"{version} warned or failed on {failed} of {len(entries)} compile commands; "
             f"source files unread: {len(unread)}")
    headers = len((read & sources) - compiled)
    print(f"check-clang: {len(compiled)} files ({len(entries)} compile commands) and the {headers} headers "
          f"of ours they include read by {version} ({TARGET}, -Wall -Wextra): no warnings")


if __name__ == "__main__":
    main()
