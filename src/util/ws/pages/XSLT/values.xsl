<?xml version="1.0"?>
<!-- How the pages show a module and its values: the module's title and its fields'
     headings (the Header's title and labels, else the names), a number that stands for a
     name (the field's Name elements) as that name, a time since 1970 as a date
     and time, a duration in seconds as days, hours, minutes and seconds, a number that is an
     address dotted, anything else as the reply has it. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template name="title">
    <xsl:param name="module"/>
    <xsl:choose>
      <xsl:when test="string($module/Header/@title) != ''"><xsl:value-of select="$module/Header/@title"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$module/@name"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <xsl:template name="heading">
    <xsl:param name="field"/>
    <xsl:choose>
      <xsl:when test="string($field/@label) != ''"><xsl:value-of select="$field/@label"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$field/@name"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <!-- value: the field's text in the reply; field: its Header Field. -->
  <xsl:template name="value">
    <xsl:param name="value"/>
    <xsl:param name="field"/>
    <xsl:variable name="n" select="number($value)"/>
    <xsl:choose>
      <xsl:when test="$field/Name[@value = $value]"><xsl:value-of select="$field/Name[@value = $value]"/></xsl:when>
      <xsl:when test="$field/@type = 'abstime' and $n &gt; 0">
        <xsl:call-template name="date"><xsl:with-param name="seconds" select="$n"/></xsl:call-template>
      </xsl:when>
      <xsl:when test="$field/@type = 'time' and $n = $n and $n &gt;= 0">
        <xsl:value-of select="concat(floor($n div 86400), 'd:', floor($n div 3600) mod 24, 'h:', floor($n div 60) mod 60, 'm:', $n mod 60, 's')"/>
      </xsl:when>
      <xsl:when test="$field/@format = 'address' and $n = $n and $n &gt;= 0 and $n &lt; 4294967296">
        <xsl:value-of select="concat(floor($n div 16777216) mod 256, '.', floor($n div 65536) mod 256, '.', floor($n div 256) mod 256, '.', $n mod 256)"/>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <!-- Seconds since 1970 as "YYYY-MM-DD hh:mm:ss UTC" (the civil calendar from the day
       count, in 400-year eras). -->
  <xsl:template name="date">
    <xsl:param name="seconds"/>
    <xsl:variable name="z" select="floor($seconds div 86400) + 719468"/>
    <xsl:variable name="era" select="floor($z div 146097)"/>
    <xsl:variable name="doe" select="$z - $era * 146097"/>
    <xsl:variable name="yoe" select="floor(($doe - floor($doe div 1460) + floor($doe div 36524) - floor($doe div 146096)) div 365)"/>
    <xsl:variable name="doy" select="$doe - (365 * $yoe + floor($yoe div 4) - floor($yoe div 100))"/>
    <xsl:variable name="mp" select="floor((5 * $doy + 2) div 153)"/>
    <xsl:variable name="d" select="$doy - floor((153 * $mp + 2) div 5) + 1"/>
    <xsl:variable name="m" select="$mp + 3 - 12 * number($mp &gt;= 10)"/>
    <xsl:variable name="y" select="$yoe + $era * 400 + number($m &lt;= 2)"/>
    <xsl:variable name="s" select="$seconds mod 86400"/>
    <xsl:value-of select="concat($y, '-', format-number($m, '00'), '-', format-number($d, '00'), ' ', format-number(floor($s div 3600), '00'), ':', format-number(floor($s div 60) mod 60, '00'), ':', format-number($s mod 60, '00'), ' UTC')"/>
  </xsl:template>
</xsl:stylesheet>
