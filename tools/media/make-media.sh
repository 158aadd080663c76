#!/usr/bin/env bash
# Makes the station's spoken prompts and background melodies.
#   make-media.sh OUTDIR
# OUTDIR/Sound/*.wav: spoken prompts, PCM 16-bit mono 44100 Hz (espeak-ng, sox)
# OUTDIR/Music/1.mp3 .. 3.mp3: melodies (sox, lame)
set -euo pipefail
out=${1:?usage: make-media.sh OUTDIR}
work=$(mktemp -d "${out%/}.work.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p -- "$out/Sound" "$out/Music"

say() { # say FILE TEXT
  espeak-ng -v en-gb -s 140 -w "$work/voice.wav" -- "$2"
  sox "$work/voice.wav" -r 44100 -c 1 -b 16 -e signed-integer "$work/out.wav" pad 0.15 0.25 norm -3
  mv -f -- "$work/out.wav" "$out/Sound/$1"
}

say "Ready to Start.wav" "Be ready to start."
say "Start speaking.wav" "Start speaking, please."
say "Task1.wav" "Task one. Imagine that you are preparing a project with your friend. \
You have found some interesting material for the presentation and you want to read this text to your friend. \
You have one and a half minutes to read the text silently, then be ready to read it out aloud. \
You will not have more than one and a half minutes to read it."
say "Task2.wav" "Task two. Study the advertisement. You are considering the offer and you would like to get more information. \
In one and a half minutes you are to ask five direct questions to find out about the points on the screen. \
You have twenty seconds to ask each question."
say "Task3.wav" "Task three. Imagine that these are photos from your photo album. \
Choose one photo to describe to your friend. \
You will have to start speaking in one and a half minutes and will speak for not more than two minutes. \
Remember to follow the plan on the screen."
say "Task4.wav" "Task four. Study the two photographs. \
In one and a half minutes be ready to compare and contrast the photographs. \
You will speak for not more than two minutes. Remember to follow the plan on the screen."
# The tasks of the 2022 exam.
say "Task1-2022.wav" "Task one. You are going to read a short popular science text aloud. \
You have one and a half minutes to read it to yourself. \
Then read it aloud. You will have no more than one and a half minutes for reading."
say "Task2-2022.wav" "Task two. Study the advertisement on the screen. \
You have one and a half minutes to get ready. Then ask four direct questions, one about each point on the screen. \
After each signal you will have twenty seconds to ask your question."
say "Task3-2022.wav" "Task three. You are going to take part in an interview. \
You will hear five questions, one after another. Answer each question as soon as you have heard it. \
You will have forty seconds for each answer."
say "Task4-2022.wav" "Task four. Look at the two photos you have chosen for your project. \
You have two and a half minutes to get ready. Then explain your choice of the illustrations, \
speak about the advantages and disadvantages of each, and give your opinion, following the plan on the screen. \
You will speak for no more than three minutes."
for n in 1 2 3 4 5; do
  say "question$n.wav" "Question $n."
done

# A melody: a slow sequence of soft plucked chords, repeated. Each chord is
# three notes (names as sox understands them) held for one beat.
melody() { # melody N BEAT CHORD...
  local n=$1 beat=$2; shift 2
  local parts=() i=0
  for chord in "$@"; do
    local a b c
    read -r a b c <<<"$chord"
    sox -r 44100 -c 3 -n -r 44100 -c 1 -b 16 "$work/c$i.wav" \
      synth "$beat" pluck "$a" pluck "$b" pluck "$c" remix - fade 0.02 "$beat" 0.3 vol 0.5
    parts+=("$work/c$i.wav")
    i=$((i + 1))
  done
  sox "${parts[@]}" "$work/phrase.wav"
  sox "$work/phrase.wav" "$work/melody.wav" repeat 3 norm -6 fade 0.5 0 2
  lame --quiet -b 128 --tt "Мелодия $n" --add-id3v2 "$work/melody.wav" "$work/melody.mp3"
  mv -f -- "$work/melody.mp3" "$out/Music/$n.mp3"
  rm -f -- "$work"/c*.wav
}

melody 1 0.8 "C4 E4 G4" "A3 C4 E4" "F3 A3 C4" "G3 B3 D4" "C4 E4 G4" "F3 A3 C4" "G3 B3 D4" "C4 E4 G4"
melody 2 0.6 "D4 F#4 A4" "B3 D4 F#4" "G3 B3 D4" "A3 C#4 E4" "D4 F#4 A4" "G3 B3 D4" "E4 G4 B4" "A3 C#4 E4"
melody 3 1.0 "A3 C4 E4" "F3 A3 C4" "C4 E4 G4" "G3 B3 D4" "A3 C4 E4" "D4 F4 A4" "E4 G#4 B4" "A3 C4 E4"
