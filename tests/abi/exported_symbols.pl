#!/usr/bin/env perl
# SPDX-License-Identifier: MIT
# The exported interface of libtarvex.so against the public headers, both ways:
#   - every dynamic symbol the library defines belongs to a declaration of include/tarvex marked
#     TARVEX_API (its function or object, or a member, typeinfo or vtable of its class);
#   - every marked declaration reaches the library's dynamic symbols (a mark that exports nothing
#     is a mark in the wrong place);
#   - every function or object the static library defines under a name of include/tarvex is
#     exported (a public declaration without the mark links statically but not to the shared
#     library);
#   - no file outside include/tarvex carries the mark.
#   exported_symbols.pl SHARED_LIBRARY STATIC_LIBRARY INCLUDE_DIR SOURCE_DIR...
# Prints the exported families and exits 1 on the first kind of mismatch it finds.
use strict;
use warnings;
use File::Find;

my ($library, $static_library, $include_dir, @source_dirs) = @ARGV;
die "usage: $0 SHARED_LIBRARY STATIC_LIBRARY INCLUDE_DIR SOURCE_DIR...\n" unless $include_dir;

# ---- The marked declarations: qualified name => header -------------------------------------
my %declared;
my %public_words;       # every identifier of the public headers, with the namespace it is in
my %public_namespaces;  # and their namespaces
for my $header (glob "$include_dir/tarvex/*.h") {
  open my $in, '<', $header or die "$header: $!\n";
  my @namespaces;  # one per open brace: the namespace it opens, or undef
  my $text = do { local $/; <$in> };
  # Comments would spell the mark in prose.
  $text =~ s{//[^\n]*}{}g;
  $text =~ s{/\*.*?\*/}{}gs;
  $public_namespaces{$_} = 1 for $text =~ /^\s*namespace\s+([\w:]+)\s*\{/mg;
  my @lines = split /\n/, $text;
  for my $i (0 .. $#lines) {
    my $line = $lines[$i];
    my $scope = join '::', grep { defined } @namespaces;
    if ($line !~ /^\s*#/) {
      my @words = $line =~ /\b(\w+)\b/g;
      push @words, map { "operator$_" } $line =~ /\boperator\s*(<=>|==|!=|<|>)/g;
      $public_words{$scope ? "${scope}::$_" : $_} = 1 for @words;
    }
    # Every brace opens a scope; those of a namespace name it.
    (my $code = $line) =~ s/"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'//g;
    my $namespace = $code =~ /^\s*namespace\s+([\w:]+)\s*\{/ ? $1 : undef;
    for my $brace ($code =~ /[{}]/g) {
      if ($brace eq '{') { push @namespaces, $namespace; $namespace = undef }
      else { pop @namespaces }
    }
    next unless $line =~ /\bTARVEX_API\b/ && $line !~ /^\s*#/;
    # A declaration may run over several lines; it is named before its first ( [ ; = or {.
    my $statement = $line;
    for (my $j = $i + 1; $statement !~ /[(\[;={]/ && $j <= $#lines; ++$j) { $statement .= " $lines[$j]" }
    my $name;
    if ($statement =~ /\b(?:class|struct)\s+TARVEX_API\s+(\w+)/) {
      $name = $1;
    } elsif ($statement =~ /TARVEX_API\b[^(]*?\b(operator\s*(?:<=>|==|!=|<|>))\s*\(/) {
      ($name = $1) =~ s/\s+//g;
    } elsif ($statement =~ /TARVEX_API\b[^(\[;={]*?(\w+)\s*[(\[;={]/) {
      $name = $1;
    } else {
      die "$header: a TARVEX_API declaration this check cannot read: $statement\n";
    }
    $declared{$scope ? "${scope}::$name" : $name} = $header;
  }
}
die "no TARVEX_API declaration found below $include_dir\n" unless %declared;

# ---- The library's dynamic symbols, demangled -----------------------------------------------
my @symbols = `nm -D --defined-only -C '$library'`;
die "nm failed on $library\n" if $? != 0;
# The qualified name a demangled symbol belongs to: "tvx::Number::doubleValue" of
# "tvx::Number::doubleValue() const", "tvx::Error" of "vtable for tvx::Error".
sub entity_of {
  my ($entity) = @_;
  $entity =~ s/^(?:typeinfo name for|typeinfo for|vtable for|VTT for|guard variable for) //;
  # The qualified name ends where the parameter list or an ABI tag begins.
  $entity =~ s/\[abi:\w+\].*//;
  $entity =~ s/(?<=\w|>)\(.*//;
  $entity =~ s/^(tvx::operator\S+?)\(.*/$1/;
  return $entity;
}

my (%families, @stray, %exported);
for (@symbols) {
  chomp;
  my (undef, $kind, $symbol) = /^(\S*)\s+(\S)\s+(.*)$/ or next;
  # Symbols of the C runtime that every shared object carries.
  next if $symbol =~ /^(?:_init|_fini|_edata|_end|__bss_start)$/;
  # AddressSanitizer's one-definition indicators of the exported objects.
  next if $symbol =~ /^__odr_asan\./;
  $exported{$symbol} = 1;
  my $entity = entity_of($symbol);
  my $owner;
  my $probe = $entity;
  while (1) {
    if (exists $declared{$probe}) { $owner = $probe; last }
    last unless $probe =~ s/::[^:]+$//;
  }
  if (defined $owner) {
    push @{$families{$owner}}, $symbol;
  } else {
    push @stray, "$kind $symbol";
  }
}

my $failed = 0;
if (@stray) {
  print "Exported but declared by no TARVEX_API declaration of include/tarvex:\n";
  print "  $_\n" for @stray;
  $failed = 1;
}
my @silent = grep { !$families{$_} } sort keys %declared;
if (@silent) {
  print "Marked TARVEX_API but exporting nothing:\n";
  print "  $_ ($declared{$_})\n" for @silent;
  $failed = 1;
}

# Strong definitions of the static library named in the public headers: the first name after the
# public namespaces (tvx, tvx::efi) is an identifier the headers use in that namespace. Internal
# namespaces (tvx::os, ...) and names the headers never mention are the library's own.
my @unmarked;
for (`nm --defined-only -g -C '$static_library' 2>/dev/null`) {
  chomp;
  my (undef, $kind, $symbol) = /^(\S*)\s+([TDBR])\s+(.*)$/ or next;
  next if $exported{$symbol};
  my @parts = split /::/, entity_of($symbol);
  my $scope = '';
  while (@parts > 1 && $public_namespaces{$scope ? "${scope}::$parts[0]" : $parts[0]}) {
    $scope = $scope ? "${scope}::" . shift(@parts) : shift(@parts);
  }
  next unless $public_words{$scope ? "${scope}::$parts[0]" : $parts[0]};
  push @unmarked, "$kind $symbol";
}
if (@unmarked) {
  print "Defined under a name of include/tarvex but not exported (mark its declaration TARVEX_API):\n";
  print "  $_\n" for @unmarked;
  $failed = 1;
}

my @marked_elsewhere;
find(sub {
  return unless /\.(?:h|cpp)$/;
  open my $in, '<', $_ or return;
  while (my $line = <$in>) {
    next if $line =~ m{^\s*//};
    if ($line =~ /\bTARVEX_API\b/) { push @marked_elsewhere, $File::Find::name; last }
  }
}, @source_dirs);
if (@marked_elsewhere) {
  print "TARVEX_API outside include/tarvex (mark the public declaration instead):\n";
  print "  $_\n" for sort @marked_elsewhere;
  $failed = 1;
}

printf "%d exported symbols in %d families:\n", scalar(@symbols), scalar(keys %families);
printf "  %-40s %3d\n", $_, scalar @{$families{$_}} for sort keys %families;
exit $failed;
