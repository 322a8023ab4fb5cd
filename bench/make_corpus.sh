#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reproduce the thumbnail-pass benchmark corpus from Debian 12 packages only.
# Needs: apt-get (Debian mirror), imagemagick (IM6), libjpeg-turbo-progs (cjpeg).
# Output: $OUT/{main12,mp24,prog12,s444,s422,gray12,native}/ + MANIFEST.sha256
#   main12 : 40 x 12 MP (4000x3000, 2 portrait 3000x4000), baseline 4:2:0 q90
#   mp24   :  8 x 24 MP (6000x4000), baseline 4:2:0 q90
#   prog12 :  8 x 12 MP progressive 4:2:0 q90  (same content as main12 01-08)
#   s444   :  8 x 12 MP baseline 4:4:4 q90     (same content as main12 01-08)
#   s422   :  8 x 12 MP baseline 4:2:2 q90     (same content as main12 01-08)
#   gray12 :  8 x 12 MP baseline grayscale q90 (same content as main12 01-08)
#   native : the packages' own JPEGs >= 2500 px on a side, copied unmodified
# Content: photographs/paintings/renders shipped as wallpapers, resized with
# cover-crop to camera size (many are upscaled from 2560x1600, so they are
# softer than camera output), plus mild deterministic Gaussian noise
# (-attenuate 0.25, fixed -seed per picture) so bits/pixel resemble a camera.
set -euo pipefail
OUT=${OUT:-$PWD/corpus}
WORK=${WORK:-$PWD/corpus_build}
JOBS=${JOBS:-$(nproc)}
PKGS="plasma-workspace-wallpapers lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 mate-backgrounds gnome-backgrounds"
# versions this corpus was made from (Debian 12 bookworm)
EXPECT="plasma-workspace-wallpapers=4:5.27.5-2 lomiri-wallpapers-16.04=20.04.0-2 lomiri-wallpapers-20.04=20.04.0-2 mate-backgrounds=1.26.0-1 gnome-backgrounds=43.1-1"

command -v cjpeg >/dev/null && command -v convert >/dev/null || \
  { echo "install: apt-get install -y imagemagick libjpeg-turbo-progs" >&2; exit 1; }

mkdir -p "$WORK/debs" "$WORK/x" "$WORK/masters"
cd "$WORK/debs"
for p in $PKGS; do ls ${p}_*.deb >/dev/null 2>&1 || apt-get download "$p"; done
for e in $EXPECT; do
  p=${e%%=*}; v=${e#*=}; got=$(dpkg-deb -f ${p}_*.deb Version)
  [ "$got" = "$v" ] || echo "WARNING: $p is $got, corpus was made from $v" >&2
done
for d in *.deb; do dpkg -x "$d" "$WORK/x"; done

B=usr/share/backgrounds; W=usr/share/wallpapers
# index  source  (index = noise seed and file name)
cat > "$WORK/list.txt" <<EOF
01 $B/Kleiber_by_Lukas_Baubkus.jpg
02 $B/seeding_by_Clements_Engelhardt.jpg
03 $B/mate/abstract/Elephants_5640x3172.jpg
04 $B/Bridge_by_Sander_Klootwijk.jpg
05 $B/sunset_by_Aitzol_Berasategi.jpg
06 $B/Dragonfly_by_Bolly.jpg
07 $W/Volna/contents/images/5120x2880.jpg
08 $W/SafeLanding/contents/images/5120x2880.jpg
09 $B/picosdeeuropa_by_Aitzol_Berasategi.jpg
10 $B/aitzgorri_by_Aitzol_Berasategi.jpg
11 $B/life_by_Aitzol_Berasategi.jpg
12 $B/free_by_Peter_Nerlich.jpg
13 $B/greentock_by_Peter_Nerlich.jpg
14 $B/analogpattern_by_Peter_Nerlich.jpg
15 $B/Picture_0B_by_freespace.jpg
16 $W/DarkestHour/contents/images/2560x1600.jpg
17 $B/mate/nature/LadyBird.jpg
18 $W/summer_1am/contents/images/2560x1600.jpg
19 $W/Kite/contents/images/2560x1600.jpg
20 $W/BytheWater/contents/images/2560x1600.jpg
21 $W/ColdRipple/contents/images/2560x1600.jpg
22 $W/FallenLeaf/contents/images/2560x1600.jpg
23 $W/EveningGlow/contents/images/2560x1600.jpg
24 $W/ColorfulCups/contents/images/2560x1600.jpg
25 $W/Autumn/contents/images/2560x1600.jpg
26 $B/mate/nature/TwoWings.jpg
27 $W/OneStandsOut/contents/images/2560x1600.jpg
28 $W/Path/contents/images/2560x1600.jpg
29 $B/mate/nature/Wood.jpg
30 $B/Wine_by_Jakkub_Mede.jpg
31 $B/friends_by_Aitzol_Berasategi.jpg
32 $B/mate/nature/Blinds.jpg
33 $B/mate/nature/RainDrops.jpg
34 $B/mate/nature/Storm.jpg
35 $B/Infinite-Sea_by_Aury88.jpg
36 $W/Flow/contents/images/5120x2880.jpg
37 $W/Shell/contents/images/5120x2880.jpg
38 $W/Canopee/contents/images/3840x2160.png
39 $W/Patak/contents/images/5120x2880.png
40 $B/gnome/pixels-l.webp
EOF

# one master PPM per picture; single-threaded IM so the seeded noise is deterministic
mk_master() { # idx src geometry out
  MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 convert "$2" -auto-orient -colorspace sRGB -type TrueColor \
    -resize "$3^" -gravity center -extent "$3" -seed "$((10#$1))" -attenuate 0.25 +noise Gaussian \
    -depth 8 "ppm:$4"
}
export -f mk_master
export WORK
while read i s; do
  w=$(identify -format '%w' "$WORK/x/$s[0]"); h=$(identify -format '%h' "$WORK/x/$s[0]")
  if [ "$h" -gt "$w" ]; then g=3000x4000; else g=4000x3000; fi
  echo "$i $WORK/x/$s $g $WORK/masters/m$i.ppm"
  if [ "$((10#$i))" -le 8 ]; then echo "$i $WORK/x/$s 6000x4000 $WORK/masters/b$i.ppm"; fi
done < "$WORK/list.txt" > "$WORK/jobs.txt"
xargs -P "$JOBS" -L 1 bash -c 'mk_master "$@"' _ < "$WORK/jobs.txt"

rm -rf "$OUT"; mkdir -p "$OUT"/{main12,mp24,prog12,s444,s422,gray12,native}
for m in "$WORK"/masters/m*.ppm; do
  i=$(basename "$m" .ppm); i=${i#m}
  cjpeg -quality 90 -sample 2x2 -outfile "$OUT/main12/p$i.jpg" "$m"
  if [ "$((10#$i))" -le 8 ]; then
    cjpeg -quality 90 -sample 2x2 -progressive -outfile "$OUT/prog12/p$i.jpg" "$m"
    cjpeg -quality 90 -sample 1x1 -outfile "$OUT/s444/p$i.jpg" "$m"
    cjpeg -quality 90 -sample 2x1 -outfile "$OUT/s422/p$i.jpg" "$m"
    cjpeg -quality 90 -grayscale -outfile "$OUT/gray12/p$i.jpg" "$m"
    cjpeg -quality 90 -sample 2x2 -outfile "$OUT/mp24/p$i.jpg" "$WORK/masters/b$i.ppm"
  fi
done
# native: unmodified package JPEGs with a side >= 2500 px
find "$WORK/x" -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | sort | while read f; do
  wh=$(identify -format '%w %h' "$f[0]" 2>/dev/null) || continue
  set -- $wh
  if [ "$1" -ge 2500 ] || [ "$2" -ge 2500 ]; then
    n=$(echo "${f#$WORK/x/usr/share/}" | tr '/ ' '__'); cp "$f" "$OUT/native/$n"
  fi
done
(cd "$OUT" && find . -type f -name '*.jpg' | sort | xargs sha256sum > MANIFEST.sha256)
for d in "$OUT"/*/; do
  printf '%-8s %3d files %6d MB\n' "$(basename $d)" "$(ls $d | wc -l)" "$(du -sm $d | cut -f1)"
done
