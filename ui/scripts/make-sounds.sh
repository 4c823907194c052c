#!/usr/bin/env bash
# Makes the interface sounds under public/launcher-assets/sounds/ from plain synthesized tones.
# The MP3 files are committed; run this again only to change them (needs sox with MP3 support:
# Debian packages sox and libsox-fmt-mp3, installed here when missing).
set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/public/launcher-assets/sounds"
mkdir -p "$out"
if ! command -v sox >/dev/null 2>&1 || ! sox -h 2>&1 | grep -q ' mp3 '; then
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends sox libsox-fmt-mp3 >/dev/null
fi
mp3() { sox -q -n -r 44100 -c 1 -C 96 "$out/$1" "${@:2}"; }
# Two soft rising notes for a message.
mp3 "notification.mp3" synth 0.11 sine 880 fade q 0.005 0.11 0.06 : synth 0.2 sine 1318.5 fade q 0.005 0.2 0.15 vol 0.7
# A short, dry tick for switching tabs.
mp3 "tab switch.mp3" synth 0.06 sine 660 fade q 0.002 0.06 0.05 vol 0.6
# A small three-note sparkle for the hidden nickname.
mp3 "secret (shhh...).mp3" synth 0.09 triangle 1046.5 fade q 0.004 0.09 0.05 : synth 0.09 triangle 1318.5 fade q 0.004 0.09 0.05 : synth 0.25 triangle 1568 fade q 0.004 0.25 0.2 vol 0.6
