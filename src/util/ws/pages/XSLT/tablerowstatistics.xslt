<?xml version="1.0"?>
<!-- The key fields of the row whose key text (line feed, name, carriage return, value
     per key field, in any order) is the parameter rowselection, as the Field elements of a
     chart's request; nothing when no row has that key. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" omit-xml-declaration="yes" encoding="UTF-8"/>
  <xsl:param name="rowselection" select="''"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <xsl:variable name="keys" select="$t/Header/Field[@keyfield='true']"/>
  <!-- Each value of the key text ends at the next line feed. -->
  <xsl:variable name="sel" select="concat($rowselection, '&#10;')"/>
  <xsl:template match="/">
    <xsl:for-each select="$t/Body/Entry">
      <xsl:variable name="e" select="."/>
      <!-- One mark per key field the key text does not name with the row's value. -->
      <xsl:variable name="misses">
        <xsl:for-each select="$keys">
          <xsl:variable name="n" select="string(@name)"/>
          <xsl:variable name="mark" select="concat('&#10;', $n, '&#13;')"/>
          <xsl:if test="not(contains($sel, $mark)) or substring-before(substring-after($sel, $mark), '&#10;') != string($e/Field[@name=$n])">x</xsl:if>
        </xsl:for-each>
      </xsl:variable>
      <xsl:if test="$keys and string($misses) = ''">
        <xsl:for-each select="$keys"><xsl:variable name="n" select="string(@name)"/>
          <Field name="{$n}"><xsl:value-of select="$e/Field[@name=$n]"/></Field></xsl:for-each>
      </xsl:if>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
