#!/usr/bin/perl
# chart.pl: draws the statistics chart of the web pages.  Standard input: the image file
# (an appliance path, below the root prefix QUOR_ROOT when it is set), then one line per
# row, "NAME VALUE" (the row's key values and the counter); the picture is a bar chart of
# the values, one bar per row named under it, written as a JPEG by gnuplot.  Exit status 0
# when the picture was written, 1 otherwise.
use strict;
use warnings;
use File::Temp qw(tempfile);

my $image = <STDIN>;
exit 1 unless defined $image;
chomp $image;
exit 1 if $image !~ m{^/} || $image =~ m{(^|/)\.\.(/|$)};
my $root = $ENV{QUOR_ROOT} // '';
$root =~ s{/+$}{};
my $out = $root . $image;

my @rows;
while (my $line = <STDIN>) {
    chomp $line;
    next if $line =~ /^\s*$/;
    # The value is the last word; the name is everything before it.
    next unless $line =~ /^(.*\S)\s+(-?\d+(?:\.\d+)?)\s*$/;
    push @rows, [$1, $2];
}
exit 1 unless @rows;

my ($data, $dataName) = tempfile('chartXXXXXX', TMPDIR => 1, UNLINK => 1);
for my $i (0 .. $#rows) {
    (my $name = $rows[$i][0]) =~ s/"/'/g;
    print $data "$i \"$name\" $rows[$i][1]\n";
}
close $data;

my $max = 0;
$max = $_->[1] > $max ? $_->[1] : $max for @rows;
my $top = $max > 0 ? $max * 1.15 : 1;
(my $quoted = $out) =~ s/'/''/g;
(my $dq = $dataName) =~ s/'/''/g;
my $width = 160 + 90 * @rows;
$width = 480 if $width < 480;
my $script = <<"GNUPLOT";
set terminal jpeg size $width,360 font ",10" background rgb "white"
set output '$quoted'
set style fill solid 0.85 border rgb "#0b5aa2"
set boxwidth 0.6
set yrange [0:$top]
set xrange [-0.6:@{[scalar(@rows) - 0.4]}]
set grid ytics lc rgb "#cfd6dc"
unset key
set ylabel "count"
plot '$dq' using 1:3:xtic(2) with boxes lc rgb "#1769b3", '' using 1:3:(sprintf("%d", \$3)) with labels offset 0,0.7 notitle
GNUPLOT

open(my $gp, '|-', 'gnuplot') or exit 1;
print $gp $script;
close $gp;
exit(($? == 0 && -s $out) ? 0 : 1);
