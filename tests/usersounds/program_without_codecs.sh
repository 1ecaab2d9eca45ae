#!/bin/sh
# The program's start-up loads no codec library: decoding the user's sound
# files is the converter's job (holvena-pd7-import), in a process of its own.
#   program_without_codecs.sh PROGRAM
set -eu
libs=$(ldd "$1") || { echo "ldd failed on $1" >&2; exit 1; }
echo "$libs" | grep -q 'libc\.so' || { echo "ldd named no C library for $1" >&2; exit 1; }
if echo "$libs" | grep -E 'lib(sndfile|soxr|mpg123|mp3lame|FLAC|vorbis|vorbisenc|vorbisfile|ogg|opus)\.so'; then
  echo "$1 loads codec libraries at start-up" >&2
  exit 1
fi
